/*
 * Accepts or refuses capture paths by a fixed list of folders and name characters, and tells which
 * card a path lies on.
 */
#include "player_paths.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kFolders[] = {"/mnt/mmc/JPEG/", "/mnt/mmc1/JPEG/"};

bool NameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-' || c == '.';
}

}  // namespace

bool PlayerSlotTerminated(const char* slot, size_t size) { return ::strnlen(slot, size) < size; }

bool PlayerCapturePathUsable(const char* text, size_t size) {
  // This comes first because building the string below reads up to the terminator.
  if (!PlayerSlotTerminated(text, size)) return false;
  const std::string path(text);
  for (const char* folder : kFolders) {
    const size_t n = std::strlen(folder);
    if (path.compare(0, n, folder) != 0) continue;
    const std::string name = path.substr(n);
    // A size of 4 or less leaves nothing before ".jpg". A slash fails NameChar below, so no
    // subfolder passes.
    if (name.size() <= 4 || name[0] == '.' || name.find("..") != std::string::npos) return false;
    for (char c : name) {
      if (!NameChar(c)) return false;
    }
    return name.compare(name.size() - 4, 4, ".jpg") == 0;
  }
  return false;
}

const char* PlayerCaptureCard(const char* path) {
  return std::strncmp(path, "/mnt/mmc1/", 10) == 0 ? "/mnt/mmc1" : "/mnt/mmc";
}
