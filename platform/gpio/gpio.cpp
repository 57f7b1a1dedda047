/*
 * Drives GPIO lines through the board's sysfs nodes and hands out small handles allocated with
 * bbMemAlloc. bbGpioInit exports the line if needed, the later calls build node paths from the
 * line number in the handle, and bbGpioDeinit ends the handle. The level kept in the handle links
 * bbGpioSetValue to bbGpioDirection. An ADC handle holds just its channel number.
 */
#include <sys/stat.h>

#include <string>

#include "board/board.h"
#include "gpio/bb_gpio.h"
#include "mem/bb_mem.h"

struct bbGpioLine {
  int gpio;
  int level;      // last level asked for, -1 before the first
  bool exported;  // exported by bbGpioInit, so unexported again on release
};

struct bbAdc {
  int channel;
};

namespace {

std::string LineNode(int gpio, const char* node) {
  return "/sys/class/gpio/gpio" + std::to_string(gpio) + "/" + node;
}

bool LineExists(int gpio) {
  struct stat st;
  return ::stat(bb::board::Path("/sys/class/gpio/gpio" + std::to_string(gpio)).c_str(), &st) == 0;
}

}  // namespace

bbGpioLine* bbGpioInit(int gpio) {
  if (gpio < 0) return nullptr;
  bool exported = false;
  if (!LineExists(gpio)) {
    // A successful write is not enough: the line's directory must also be there afterwards before
    // a handle is given.
    if (bb::board::WriteNode("/sys/class/gpio/export", gpio) != 0 || !LineExists(gpio)) return nullptr;
    exported = true;
  }
  auto* h = static_cast<bbGpioLine*>(bbMemAlloc(sizeof(bbGpioLine)));
  if (h == nullptr) return nullptr;
  h->gpio = gpio;
  h->level = -1;
  h->exported = exported;
  return h;
}

int bbGpioDirection(bbGpioLine* h, int dir) {
  if (h == nullptr) return -1;
  if (dir == 0) return bb::board::WriteNode(LineNode(h->gpio, "direction"), std::string("in"));
  // "high" and "low" make the line an output already driven at that level,
  // without a glitch through the other level.
  const char* how = h->level == 1 ? "high" : h->level == 0 ? "low" : "out";
  if (bb::board::WriteNode(LineNode(h->gpio, "direction"), std::string(how)) != 0) return -1;
  if (h->level >= 0) return bb::board::WriteNode(LineNode(h->gpio, "value"), h->level);
  return 0;
}

int bbGpioSetValue(bbGpioLine* h, int value) {
  if (h == nullptr) return -1;
  // Stored before the write and kept even if that fails, so a level set while the line is still an
  // input is applied by bbGpioDirection later.
  h->level = value != 0 ? 1 : 0;
  return bb::board::WriteNode(LineNode(h->gpio, "value"), h->level);
}

int bbGpioGetValue(bbGpioLine* h) {
  if (h == nullptr) return -1;
  std::string text;
  if (bb::board::ReadNode(LineNode(h->gpio, "value"), &text) != 0 || text.empty()) return -1;
  // Just the first character is looked at, so the newline that sysfs puts after the digit does not
  // matter.
  if (text[0] == '0') return 0;
  if (text[0] == '1') return 1;
  return -1;
}

void bbGpioDeinit(bbGpioLine* h) {
  if (h == nullptr) return;
  if (h->exported) bb::board::WriteNode("/sys/class/gpio/unexport", h->gpio);
  bbMemFree(h);
}

bbAdc* bbAdcInit(int channel) {
  auto* h = static_cast<bbAdc*>(bbMemAlloc(sizeof(bbAdc)));
  if (h != nullptr) h->channel = channel;
  return h;
}

void bbAdcDeinit(bbAdc* h) { bbMemFree(h); }
