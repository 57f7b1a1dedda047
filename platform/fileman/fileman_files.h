// Renaming of recordings on a card without ever replacing one.
#pragma once
#include <string>

namespace bb::fileman {

// Renames board path from to board path to. Fails with errno EEXIST, and
// leaves both files as they are, when to already exists. Returns 0 or -1.
int RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace bb::fileman
