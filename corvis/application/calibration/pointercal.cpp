/*
 * Turns a fitted calibration into tslib's line of text, picks the file it belongs in and replaces
 * that file in one step. Saving has two stages: the text is written and synced to a temporary file
 * in the target's own folder, then renamed over the target. The rename must come after a
 * successful stage, since it puts in place whatever the temporary file holds.
 */
#include "calibration/pointercal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "screen/app_base.h"

#define CAL_LOG(level, ...)                                \
  do {                                                     \
    if (log != nullptr) log->AppDebug(level, __VA_ARGS__); \
  } while (0)

namespace {

// "/mnt/userdata/pointercal" gives "/mnt/userdata", "/pointercal" gives "/", and a bare name gives
// ".".
std::string Folder(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
}

// A path with its links and dot folders resolved; as it is when it cannot be.
std::string Real(const std::string& path) {
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
}

// The file lies in the program tree (seen through any link to it).
bool InProgramTree(const std::string& file) {
  // The slash on both sides makes the match end at a folder name: "/mnt/blackbox2/" does not match
  // "/mnt/blackbox/". The folder is resolved rather than the file, which may not exist yet.
  const std::string tree = Real(bb::board::Path("/mnt/blackbox")) + "/";
  return (Real(Folder(file)) + "/").compare(0, tree.size(), tree) == 0;
}

int SyncFolder(const std::string& file) {
  const int fd = ::open(Folder(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int rc = ::fsync(fd);
  ::close(fd);
  return rc;
}

}  // namespace

std::string PointercalText(const CALIBRATION& c, int panelWidth, int panelHeight) {
  char text[128];
  // Each offset moves behind its two coefficients, hence 1, 2, 0 and 4, 5, 3. Nine 32-bit numbers
  // of up to 11 characters, eight spaces and the terminator need 108 bytes, so 128 hold them.
  std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d %d", c.a[1], c.a[2], c.a[0], c.a[4], c.a[5], c.a[3],
                c.a[6], panelWidth, panelHeight);
  return text;
}

PointercalTarget PointercalTargetNow(CApplicationBase* log) {
  PointercalTarget t;
  const char* named = std::getenv("TSLIB_CALIBFILE");
  if (named == nullptr || *named == '\0') {
    t.file = bb::board::Path(kPointercalUserFile);
    return t;
  }
  CAL_LOG(0, "TSLIB_CALIBFILE - %s\n", named);
  t.file = named;
  if (InProgramTree(t.file)) {
    CAL_LOG(0, "%s is the factory default: the calibration goes to %s\n", named, kPointercalUserFile);
    t.file = bb::board::Path(kPointercalUserFile);
    t.replacesDefault = true;
  }
  return t;
}

int PointercalStage(const std::string& file, const std::string& text, std::string* temp, CApplicationBase* log) {
  *temp = file + ".tmp";
  const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    CAL_LOG(-1, "[Error] Calibration file open error. error:%d(%s)\n", errno, std::strerror(errno));
    return -1;
  }
  // The mode given to open is cut by the umask and ignored for a file that already exists, so it
  // is set again here.
  bool ok = ::fchmod(fd, 0644) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write leaves done and ok as they were and is tried again; a short write goes
    // on from the new done.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // close comes first in the condition so that it runs even after an earlier failure.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    CAL_LOG(-1, "[Error] Calibration file write error. error:%d(%s)\n", errno, std::strerror(errno));
    ::unlink(temp->c_str());
    return -1;
  }
  return 0;
}

int PointercalCommit(const std::string& temp, const std::string& file, CApplicationBase* log) {
  if (std::rename(temp.c_str(), file.c_str()) != 0) {
    CAL_LOG(-1, "[Error] Calibration file save error. error:%d(%s)\n", errno, std::strerror(errno));
    ::unlink(temp.c_str());
    return -1;
  }
  SyncFolder(file);
  return 0;
}

int PointercalSave(const std::string& file, const std::string& text, CApplicationBase* log) {
  std::string temp;
  if (PointercalStage(file, text, &temp, log) != 0) return -1;
  return PointercalCommit(temp, file, log);
}
