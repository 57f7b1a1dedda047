/*
 * Renames a file between two board paths, failing rather than replacing an existing target.
 */
#include "fileman/fileman_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "board/board.h"

namespace bb::fileman {

int RenameNoReplace(const std::string& from, const std::string& to) {
  std::string a = bb::board::Path(from);
  std::string b = bb::board::Path(to);
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Any other error, such as EEXIST for a taken name, is final.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without the flag: look first.
  struct stat st;
  if (::stat(b.c_str(), &st) == 0) {
    // Plain rename would overwrite b, so report what renameat2 reports.
    errno = EEXIST;
    return -1;
  }
  return ::rename(a.c_str(), b.c_str());
}

}  // namespace bb::fileman
