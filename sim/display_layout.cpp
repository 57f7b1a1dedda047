/*
 * Fills in the display side of a board root in one pass that stops at the first failure.
 * BuildDisplay completes the framebuffer geometry, stores it and sizes the pixel file from it,
 * then writes the pan counter, the video layer and the touch files. The resource table comes last:
 * MakeDirs makes each target folder and PutFolder fills it. Paths are joined as plain text, so the
 * part after the root begins with a slash.
 */
#include "sim/display_layout.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/sim_fb_state.h"
#include "sim/layout.h"

namespace bb::sim {

namespace st = bb::board::sim;

namespace {

// Folders of the generated tree and where the device keeps them.
struct ResourceFolder {
  const char* from;
  const char* to;
  bool link;  // read-only pictures and fonts: linked; the rest copied
};
constexpr ResourceFolder kResourceFolders[] = {
    {"img", "/mnt/blackbox/res/tavenor_wifi_no_lcd/img", true},
    {"wallpaper", "/mnt/blackbox/res/tavenor_wifi_no_lcd/wallpaper", true},
    {"font", "/mnt/blackbox/res/tavenor_wifi_no_lcd/font", true},
    {"upgrade", "/mnt/blackbox/upgrade", true},
    {"bin", "/mnt/blackbox/bin", false},
};

// Makes each level in turn: "/dev/input" gives root + "/dev", then root + "/dev/input". A level
// that exists is no error, and on failure errno is still mkdir's for the caller's message.
bool MakeDirs(const std::string& root, const std::string& rel) {
  std::string path = root;
  size_t pos = 0;
  while (pos < rel.size()) {
    size_t end = rel.find('/', pos + 1);
    if (end == std::string::npos) end = rel.size();
    path = root + rel.substr(0, end);
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    pos = end;
  }
  return true;
}

bool PutFolder(const std::string& from, const std::string& to, bool link, std::string* error) {
  DIR* d = ::opendir(from.c_str());
  if (d == nullptr) return true;  // not generated: nothing to put
  bool ok = true;
  while (struct dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string src = from + "/" + e->d_name, dst = to + "/" + e->d_name;
    struct stat sb;
    // stat follows symlinks, so a link to a regular file is taken too; subfolders are passed over.
    if (::stat(src.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) continue;
    ::unlink(dst.c_str());
    // link() fails on an existing name, hence the unlink before it. A hard link shares its data
    // with the resource tree, so a write to it in the root would change the built file too. When
    // linking fails, for instance across file systems, the file is copied instead.
    if (link && ::link(src.c_str(), dst.c_str()) == 0) continue;
    if (CopyHostFile(src, dst, 0644) != 0) {
      if (error != nullptr) *error = dst + ": " + std::strerror(errno);
      ok = false;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

}  // namespace

// Drops the last two path parts: "build/x/bin/boardsim" gives "build/x/res", and "bin/boardsim"
// gives "res".
std::string DefaultResourceDir(const std::string& toolBinary) {
  std::string dir = toolBinary.substr(0, toolBinary.rfind('/'));
  return dir.substr(0, dir.rfind('/') + 1) + "res";
}

bool BuildDisplay(const std::string& root, const BoardOptions& options, const std::string& toolBinary,
                  std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  st::FbGeometry g = options.fb;
  std::string why;
  if (!st::CompleteFb(&g, &why)) return fail("framebuffer: " + why);
  if (st::SaveFb(root, g) != 0) return fail(root + "/sim/fb: " + std::strerror(errno));
  int fd = ::open(st::FbPixelsFile(root).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(st::FbPixelsFile(root) + ": " + std::strerror(errno));
  // O_TRUNC emptied the file, so growing it leaves nothing but zero bytes, also in a root that is
  // built again.
  bool sized = ::ftruncate(fd, static_cast<off_t>(g.FileBytes())) == 0;
  ::close(fd);
  if (!sized) return fail(st::FbPixelsFile(root) + ": " + std::strerror(errno));
  if (st::WriteFileAtomic(st::FbPansFile(root), "0\n") != 0 || st::WriteFileAtomic(root + "/dev/disp", "") != 0 ||
      st::MakeVideoLayer(root, g) != 0) {
    return fail(root + ": " + std::strerror(errno));
  }
  // The touch panel's folder (its line appears while "boardsim touch serve"
  // runs) and tslib's configuration for its controller.
  if (!MakeDirs(root, "/dev/input") ||
      st::WriteFileAtomic(root + "/etc/ts.conf", "module_raw touchkit\nmodule linear\n") != 0) {
    return fail(root + ": " + std::strerror(errno));
  }
  if (!options.resources) return true;
  const std::string tree = options.resourceDir.empty() ? DefaultResourceDir(toolBinary) : options.resourceDir;
  for (const ResourceFolder& f : kResourceFolders) {
    if (!options.font && std::strcmp(f.from, "font") == 0) continue;
    if (!MakeDirs(root, f.to)) return fail(root + f.to + ": " + std::strerror(errno));
    if (!PutFolder(tree + "/" + f.from, root + f.to, f.link, error)) return false;
  }
  return true;
}

}  // namespace bb::sim
