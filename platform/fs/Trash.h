#pragma once
// The user's trash as the freedesktop.org Trash specification describes it:
// the home trash ($XDG_DATA_HOME/Trash, default ~/.local/share/Trash) for
// items on its file system, else the top folder's .Trash/<uid> or
// .Trash-<uid>. Each trashed item gets an info file telling where it was.
#include <string>

namespace hlx::fs {

// The home trash folder (it need not exist yet); empty without a home.
std::string HomeTrashFolder();

// Moves a file or folder to the trash. False, with nothing moved or
// deleted, when the item is missing or no trash can take it.
bool MoveToTrash(const std::string& path);

// Percent-encodes a path for the info file's Path line (bytes other than
// unreserved characters and '/').
std::string EncodeTrashPath(const std::string& path);

}  // namespace hlx::fs
