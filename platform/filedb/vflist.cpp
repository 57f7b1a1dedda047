/*
 * Lists recordings by reading one folder for each kind. A mount takes part only once VflistSupport
 * has marked it, and that has to happen before vflist_open, which ties each kind to a folder on
 * the first marked mount. Later calls find the folder by its kind and read the card again when a
 * listing starts or files are counted. One mutex guards the marks and the index, while the
 * position in a listing stays with the caller.
 */
#include "filedb/vflist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "board/board.h"

namespace {

struct KindIndex {
  std::string dir;                 // board path of the kind's folder
  std::string extension;
  // The caller's cursor is a position in this snapshot. Listings of one kind share it, so starting
  // a second one replaces it under the first.
  std::vector<std::string> files;  // names, oldest first
};

std::mutex g_mu;
std::map<std::string, int> g_support;  // mount -> card kind (test marks)
std::map<int, KindIndex> g_kinds;
bool g_open = false;

// Makes "/mnt/mmc/" and "/mnt/mmc" the same key; a lone "/" is kept.
std::string Trim(const char* mount) {
  std::string m(mount);
  while (m.size() > 1 && m.back() == '/') m.pop_back();
  return m;
}

bool HasExtension(const std::string& name, const std::string& ext) {
  // At least one character must stand before the dot: for "avi", ".avi" is refused and "a.avi"
  // passes.
  if (name.size() <= ext.size() + 1 || name[name.size() - ext.size() - 1] != '.') return false;
  for (size_t i = 0; i < ext.size(); i++)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - ext.size() + i])) !=
        std::tolower(static_cast<unsigned char>(ext[i])))
      return false;
  return true;
}

std::vector<std::string> Scan(const std::string& boardDir, const std::string& ext) {
  std::vector<std::string> out;
  // The folder is made when it is missing, so a new card lists as empty. A folder that cannot be
  // opened lists as empty too.
  std::string host = bb::board::Path(boardDir);
  ::mkdir(host.c_str(), 0755);
  DIR* d = ::opendir(host.c_str());
  if (d == nullptr) return out;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n.empty() || n[0] == '.' || !HasExtension(n, ext)) continue;
    out.push_back(n);
  }
  ::closedir(d);
  // Names begin with their start time: name order is age order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int vflist_supported(const char* mount) {
  if (mount == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_mu);
  return g_support.count(Trim(mount)) ? 1 : 0;
}

int vflist_card_kind(const char* mount) {
  if (mount == nullptr) return 0;
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = g_support.find(Trim(mount));
  return it == g_support.end() ? 0 : it->second;
}

int vflist_open(const char* const* mounts, int mountCount, int depth, const VFLIST_KIND* kinds, int kindCount) {
  if (mounts == nullptr || mountCount <= 0 || kinds == nullptr || kindCount <= 0 || depth != 1) return -1;
  std::lock_guard<std::mutex> lock(g_mu);
  // The old index is dropped before the checks, so a failed open leaves the index closed.
  g_kinds.clear();
  g_open = false;
  // The first mount the index runs holds the folders.
  std::string mount;
  for (int i = 0; i < mountCount && mount.empty(); i++)
    if (mounts[i] && g_support.count(Trim(mounts[i]))) mount = Trim(mounts[i]);
  if (mount.empty()) return -1;
  struct stat st;
  if (::stat(bb::board::Path(mount).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  for (int k = 0; k < kindCount; k++) {
    const VFLIST_KIND& kd = kinds[k];
    // A bad entry stops the open halfway. Kinds already filled in stay unused because g_open is
    // still false.
    if (kd.folder == nullptr || kd.folder[0] == '\0' || std::strchr(kd.folder, '/') || kd.extension == nullptr)
      return -1;
    // A kind given twice keeps the later folder.
    KindIndex& idx = g_kinds[kd.kind];
    idx.dir = mount + "/" + kd.folder;
    idx.extension = kd.extension;
    idx.files = Scan(idx.dir, idx.extension);
  }
  g_open = true;
  return 0;
}

void vflist_close() {
  std::lock_guard<std::mutex> lock(g_mu);
  g_kinds.clear();
  g_open = false;
}

int vflist_get_dir(int kind, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return -1;
  buf[0] = '\0';
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = g_kinds.find(kind);
  // The size must leave room for the terminating zero: "/mnt/mmc/INF" has 12 characters and needs
  // 13 bytes.
  if (!g_open || it == g_kinds.end() || it->second.dir.size() >= size) return -1;
  std::memcpy(buf, it->second.dir.c_str(), it->second.dir.size() + 1);
  return 0;
}

int vflist_get_file_next(int kind, int* cursor, char* name, size_t size) {
  if (name != nullptr && size > 0) name[0] = '\0';
  if (cursor == nullptr || name == nullptr || size == 0) return 0;
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = g_kinds.find(kind);
  if (!g_open || it == g_kinds.end()) {
    *cursor = 0;
    return 0;
  }
  // Re-read the folder at the start of every listing.
  if (*cursor == 0) it->second.files = Scan(it->second.dir, it->second.extension);
  const auto& files = it->second.files;
  // A name too long for the buffer ends the listing just as running out of files does.
  if (*cursor < 0 || static_cast<size_t>(*cursor) >= files.size() || files[static_cast<size_t>(*cursor)].size() >= size) {
    *cursor = 0;
    return 0;
  }
  const std::string& n = files[static_cast<size_t>(*cursor)];
  std::memcpy(name, n.c_str(), n.size() + 1);
  // With three files the cursor goes 1, 2, 3; the fourth call returns 0 and resets it, so the next
  // one starts a new listing.
  ++*cursor;
  return 1;
}

// Names are copied into the caller's buffer, so readers hold nothing to give back.
int vflist_put_all() { return 0; }

int vflist_get_maxfilenum(int kind) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (!g_open) return 0;
  int n = 0;
  // Counts from a fresh scan and leaves the stored names alone, so a listing in progress is not
  // disturbed.
  for (auto& [k, idx] : g_kinds)
    if (kind == 0 || k == kind) n += static_cast<int>(Scan(idx.dir, idx.extension).size());
  return n;
}

namespace bb::filedb::testing {

void VflistSupport(const char* mount, int cardKind) {
  if (mount == nullptr) return;
  std::lock_guard<std::mutex> lock(g_mu);
  // Kinds above 3 are stored as 3. An index already open keeps its folders until the next open or
  // close.
  if (cardKind <= 0) g_support.erase(Trim(mount));
  else g_support[Trim(mount)] = std::min(cardKind, 3);
}

}  // namespace bb::filedb::testing
