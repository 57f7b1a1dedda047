// Target back end of the display seam: the framebuffer and display driver
// through their ioctls. Built only for the device.
#if !(defined(__arm__) || defined(__aarch64__)) && !defined(BB_BOARD_TARGET_CHECK)
#error "the target back end of the board seam is built only for the device (ARM)"
#endif

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "board/board_fb.h"

namespace bb::board {

const char* VideoDriver() { return "fbcon"; }

void TouchEnvironment() {}

void SetTouchCalibrationFile(const std::string& devicePath) {
  ::setenv("TSLIB_CALIBFILE", devicePath.c_str(), 1);
}

int TouchRawMax() { return 4095; }

int FbOpen(const std::string& devicePath) { return ::open(devicePath.c_str(), O_RDWR | O_CLOEXEC); }

int FbClose(int fd) { return ::close(fd); }

int FbGetVarInfo(int fd, fb_var_screeninfo* out) { return ::ioctl(fd, FBIOGET_VSCREENINFO, out) < 0 ? -1 : 0; }

int FbGetFixInfo(int fd, fb_fix_screeninfo* out) { return ::ioctl(fd, FBIOGET_FSCREENINFO, out) < 0 ? -1 : 0; }

int FbPan(int fd, const fb_var_screeninfo& var) {
  fb_var_screeninfo v = var;
  return ::ioctl(fd, FBIOPAN_DISPLAY, &v) < 0 ? -1 : 0;
}

void* FbMap(int fd, size_t length) {
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

int FbUnmap(void* address, size_t length) { return ::munmap(address, length); }

// The screen surface is the framebuffer: what SDL drew is already shown.
int FbScanOut(const void*, int, int, int, int, int, int) { return 0; }

// The video layer is the media SDK's display layer, fed by its own player.
int VideoLayerMap(VideoLayer* out) {
  *out = VideoLayer{};
  errno = ENODEV;
  return -1;
}

void VideoLayerUnmap(VideoLayer* layer) { *layer = VideoLayer{}; }

int DispLayerCommand(int fd, unsigned long command, void* config) {
  unsigned long args[4] = {0, reinterpret_cast<unsigned long>(config), 1, 0};
  return ::ioctl(fd, command, args);
}

}  // namespace bb::board
