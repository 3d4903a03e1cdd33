// A module that carries the version note 1.2.3.4, for the version reader's tests.
#include "libs/optra/params/ModuleVersionNote.h"

HLX_MODULE_VERSION_NOTE(1, 2, 3, 4);

extern "C" int VersionedModuleAnswer() { return 42; }
