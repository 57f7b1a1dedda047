// The display part of the board seam: the framebuffer /dev/fb0, the
// display driver's device /dev/disp, the video layer under the
// framebuffer's picture, the SDL video driver that reaches the screen, and
// where tslib finds the touch panel.
//
// On the device SDL runs on the framebuffer console and its screen surface
// is the framebuffer itself. On a simulated board SDL runs without a
// display ("dummy") and draws into memory; FbScanOut then copies what a
// push changed into the board's /dev/fb0, a file holding the visible
// picture, so the file shows what the display would.
#pragma once
#include <linux/fb.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace bb::board {

// The value for SDL_VIDEODRIVER: "fbcon" on the device, "dummy" on a
// simulated board.
const char* VideoDriver();

// Opens a framebuffer device ("/dev/fb0") read-write. Returns the
// descriptor (close-on-exec) or -1 with errno set.
int FbOpen(const std::string& devicePath);
int FbClose(int fd);
// FBIOGET_VSCREENINFO, FBIOGET_FSCREENINFO and FBIOPAN_DISPLAY. Return 0,
// or -1 with errno set.
int FbGetVarInfo(int fd, fb_var_screeninfo* out);
int FbGetFixInfo(int fd, fb_fix_screeninfo* out);
int FbPan(int fd, const fb_var_screeninfo& var);
// Maps length bytes of the framebuffer read-write and shared. Returns the
// address, or nullptr with errno set.
void* FbMap(int fd, size_t length);
int FbUnmap(void* address, size_t length);

// Copies the rectangle (x, y, w, h) of a screen surface (pixels, pitch bytes
// a row, bytesPerPixel) into the visible picture of /dev/fb0, clipped to
// it. Nothing to do on the device, whose screen surface is the framebuffer.
// Returns 0, or -1 with errno set (EINVAL when the surface's pixel size is
// not the framebuffer's).
int FbScanOut(const void* pixels, int pitch, int bytesPerPixel, int x, int y, int w, int h);

// One layer command of the display driver on /dev/disp, with its argument
// block {screen 0, config, count 1, 0}. The simulated display has no
// layers (ENOTTY). Returns the driver's result, or -1 with errno set.
int DispLayerCommand(int fd, unsigned long command, void* config);

// The display's video layer: the plane under the framebuffer's picture on
// which the player shows decoded pictures. A GUI pixel that is transparent
// (alpha 0) shows the video layer; a video pixel with alpha 0 holds no
// video. 32 bits a pixel, B, G, R, A in memory, at the framebuffer's
// visible size. On the device the display engine's layer belongs to the
// media SDK and is not reached here; a simulated board keeps it in a file
// of its root, which its viewers put under the framebuffer's picture.
struct VideoLayer {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int lineBytes = 0;
  size_t length = 0;
};
// Maps the layer read-write and shared. Returns 0, or -1 with errno set
// (ENODEV where the layer cannot be had).
int VideoLayerMap(VideoLayer* out);
void VideoLayerUnmap(VideoLayer* layer);

// Points tslib at the board's touch panel through its variables
// TSLIB_CONFFILE, TSLIB_TSDEVICE and TSLIB_CALIBFILE. The device keeps what
// its start script set. A simulated board names its own files: the value
// given (a device path) or the device's default (/etc/ts.conf,
// /dev/input/touchscreen0, /mnt/userdata/pointercal), mapped below the
// root. Once per process; later calls do nothing.
void TouchEnvironment();
// Sets TSLIB_CALIBFILE to the file of a device path (replacing any value).
void SetTouchCalibrationFile(const std::string& devicePath);
// The largest raw value the touch panel reports on either axis: the
// device's panel converts with 12 bits (4095); the simulated board's panel
// line speaks a protocol of 11 bits (2047).
int TouchRawMax();

}  // namespace bb::board
