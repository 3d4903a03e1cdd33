#include <string>

#include "libs/propformat/PropPolicyModule.h"

namespace propformat {
namespace {
// Written once while the module loads, read afterwards. A function-local
// object, so the load-time recorder never runs ahead of its construction.
struct FolderState {
    std::string folder;
    bool known = false;
};
FolderState& State() {
    static FolderState state;
    return state;
}
}  // namespace

void RecordModuleFolder(const std::string& f) {
    FolderState& s = State();
    if (s.known || f.empty())
        return;
    s.folder = f;
    s.known = true;
}

const std::string* ModuleFolder() { return State().known ? &State().folder : nullptr; }

}  // namespace propformat
