/*
 * Decides which recordings and stream targets named by the phone app are accepted, by matching
 * them against fixed lists and a small character set. NetCheckRecording joins the folder and name
 * checks, builds the board path from them and then looks at the card itself. NetStreamTargetOk
 * uses the same character set for the mount and asks the HTTP library about the address.
 */
#include "record_net_check.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "fileman/fileman_space.h"
#include "http/http.h"

namespace {

constexpr const char* kMounts[] = {"/mnt/mmc", "/mnt/mmc1"};
constexpr const char* kFolders[] = {"INF", "EVENT", "PARK", "USER", "JPEG", "PEVENT"};

bool PlainChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

bool NetRecordingName(const char* name) {
  if (name == nullptr) return false;
  size_t n = std::strlen(name);
  // Five characters are one letter plus the extension, as in "a.avi"; the test also keeps ext from
  // pointing before name.
  if (n < 5 || n > 95) return false;
  const char* ext = name + n - 4;
  if (strcasecmp(ext, ".avi") != 0 && strcasecmp(ext, ".jpg") != 0) return false;
  for (const char* p = name; p < ext; ++p) {
    // A dot is not a plain character, so "a.tmp.avi" is refused just as "../a.avi" is.
    if (!PlainChar(*p)) return false;
  }
  return true;
}

bool NetRecordingFolder(const char* folder, char* out, size_t outSize) {
  if (folder == nullptr) return false;
  std::string f(folder);
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  for (const char* mount : kMounts) {
    for (const char* dir : kFolders) {
      if (f != std::string(mount) + "/" + dir) continue;
      // Without its card the mount point is a plain folder of the board,
      // not a card's recordings.
      bb::fileman::CardSpace space;
      if (!bb::fileman::QueryCardSpace(mount, &space)) return false;
      return std::snprintf(out, outSize, "%s", f.c_str()) < static_cast<int>(outSize);
    }
  }
  return false;
}

int NetCheckRecording(const char* folder, const char* name, char* out, size_t outSize) {
  if (outSize > 0) out[0] = '\0';
  // The longest accepted folder, "/mnt/mmc1/PEVENT", has 16 characters; with "/" and a
  // 95-character name the path has 112, so dir and full both hold their text.
  char dir[32];
  if (!NetRecordingFolder(folder, dir, sizeof dir) || !NetRecordingName(name)) return NET_CHECK_REFUSED;
  char full[160];
  if (std::snprintf(full, sizeof full, "%s/%s", dir, name) >= static_cast<int>(sizeof full)) {
    return NET_CHECK_REFUSED;
  }
  // Neither the folder nor the file may be a link: the file must be the
  // card's own.
  struct stat st;
  if (::lstat(bb::board::Path(dir).c_str(), &st) != 0) return NET_CHECK_MISSING;
  if (!S_ISDIR(st.st_mode)) return NET_CHECK_REFUSED;
  if (::lstat(bb::board::Path(full).c_str(), &st) != 0) return NET_CHECK_MISSING;
  if (!S_ISREG(st.st_mode)) return NET_CHECK_REFUSED;
  if (std::snprintf(out, outSize, "%s", full) >= static_cast<int>(outSize)) return NET_CHECK_REFUSED;
  return NET_CHECK_OK;
}

bool NetStreamTargetOk(const char* address, int port, const char* mount) {
  if (port < 1 || port > 65535 || address == nullptr || mount == nullptr) return false;
  if (KSR_HttpStreamTargetAllowed(address) == 0) return false;
  // The limit of 14 counts the characters after the slash: "/live" counts 4, and "/" alone is
  // refused.
  const char* m = mount[0] == '/' ? mount + 1 : mount;
  size_t n = std::strlen(m);
  if (n < 1 || n > 14) return false;
  for (const char* p = m; *p; ++p) {
    if (!PlainChar(*p)) return false;
  }
  return true;
}
