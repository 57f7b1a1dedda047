/*
 * Drives one sysfs dimming node and three GPIO lights from the status values the application sets.
 * The setters store into atomics; a thread started by Init takes a snapshot every 100 ms, has
 * LedRules::Cycle decide the pattern and writes the outcome through LEDOnOff and
 * SetSecurityDimming. Changing the security or record mode also writes the dimming node at once,
 * on the caller's thread. The slot table is filled before the thread starts, and Exit ends the
 * thread before the lines are released.
 */
#include "drivers/led.h"

#include <fcntl.h>
#include <unistd.h>

#include "board/board.h"
#include "drivers/device_drv.h"

namespace {

// Has to match the period m_rules is built with in the header (100), because the rules count time
// by adding that value once a cycle.
constexpr int kPeriodMs = 100;
constexpr int kLightSlots[LED_LIGHTS] = {5, 6, 7};
constexpr int kLightLines[LED_LIGHTS] = {204, 205, 203};

}  // namespace

CLed::CLed(int id, const char* name) : CThreadDriver(id, name, "BB_DEBUG_LED") {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  // Paths and lines go in before Init, which picks each slot's kind from them; slots 1 to 4 get
  // neither, so switching them does nothing.
  m_slots[0].path = kDimmingNode;
  for (int i = 0; i < LED_LIGHTS; ++i) m_slots[kLightSlots[i]].line = kLightLines[i];
  Init();
}

CLed::~CLed() {
  Destroying();
  Release();
}

void CLed::Init() {
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = m_slots[i];
    if (!s.path.empty() && ::access(bb::board::Path(s.path).c_str(), F_OK) == 0) {
      s.kind = 1;
      // Written through the board's node writes; opened here only to know
      // whether it takes writes at all.
      int fd = ::open(bb::board::Path(s.path).c_str(), O_RDWR | O_CLOEXEC);
      s.opened = fd >= 0;
      if (fd >= 0) {
        ::close(fd);
      } else {
        DrvDebug(-1, "LED%d file(%s) open error.\n", i, s.path.c_str());
      }
    } else {
      s.kind = 0;
      if (s.line >= 0) {
        s.gpio = bbGpioInit(s.line);
        if (s.gpio == nullptr) {
          DrvDebug(-1, "LED%d gpio(%d) open error.\n", i, s.line);
        } else {
          bbGpioDirection(s.gpio, 1);
        }
      }
    }
    DrvDebug(0, "LED%d type is %d(%s)\n", i, s.kind, s.path.c_str());
  }
  m_period = kPeriodMs;
  LEDDimmingMode(0, 7);
  // Comes last, because the thread uses the slots as soon as it runs.
  StartThread();
}

void CLed::Exit() {
  CThreadDriver::Exit();
  Release();
}

void CLed::Release() {
  for (Slot& s : m_slots) {
    bbGpioDeinit(s.gpio);
    s.gpio = nullptr;
  }
}

void CLed::SetStatusMode(int mode) {
  m_mode = mode;
  DrvDebug(0, "SetStatusMode - %d\n", mode);
}

void CLed::SetGpsStatus(int status) {
  m_gps = status;
  DrvDebug(0, "SetGpsStatus - %d\n", status);
}

void CLed::SetWifiStatus(int status) {
  m_wifi = status;
  DrvDebug(0, "SetWifiStatus - %d\n", status);
}

void CLed::SetMicStatus(int status) {
  m_mic = status;
  DrvDebug(0, "SetMicStatus - %d\n", status);
}

void CLed::SetSecurityMode(int value) {
  m_security = value;
  m_dimming = value;
  SetSecurityDimming(value);
  DrvDebug(0, "SetSecurityMode - %d\n", m_dimming.load());
}

void CLed::SetRecordMode(int mode) {
  m_recordMode = mode;
  SetSecurityDimming(m_dimming.load());
}

// 0 gives mode 7, 255 gives mode 10, and any other value, such as 1, gives mode 5.
void CLed::SetSecurityDimming(int value) { LEDDimmingMode(0, value == 0 ? 7 : value == LED_DIMMING_OVERRIDE ? 10 : 5); }

void CLed::LEDOnOff(int index, int on) {
  if (index < 0 || index >= kSlots) return;
  Slot& s = m_slots[index];
  if (s.kind == 1 && s.opened) {
    if (bb::board::WriteNode(s.path, on > 0 ? "1" : "0") != 0) DrvDebug(-1, "LED%d onoff(%d) error.\n", index, on);
  } else if (s.kind == 0 && s.gpio != nullptr) {
    bbGpioSetValue(s.gpio, on > 0 ? 1 : 0);
  }
}

void CLed::LEDDimmingMode(int index, int mode) {
  DrvDebug(0, "LEDDimmingMode: index: %d, mode: %d\n", index, mode);
  if (index < 0 || index >= kSlots) return;
  Slot& s = m_slots[index];
  if (s.kind != 1 || !s.opened) return;
  if (bb::board::WriteNode(s.path, mode) != 0) DrvDebug(-1, "LED%d Dimming Mode(%d) error.\n", index, mode);
}

void CLed::Begin() {
  DrvDebug(0, "start Thread\n");
  m_dimming = m_security.load();
  m_rules.Reset(m_security.load());
}

void CLed::Step() {
  LedStatus status{m_mode.load(),     m_mic.load(),        m_wifi.load(),
                   m_security.load(), m_recordMode.load(), m_dimming.load()};
  LedStep step = m_rules.Cycle(status, m_enable.load() != 0);
  if (step.setLights) {
    for (int i = 0; i < LED_LIGHTS; ++i) LEDOnOff(kLightSlots[i], step.lights[i]);
  }
  // A security mode set meanwhile wins over what this cycle made of the
  // old one.
  int seen = status.dimming;
  // If the cycle read 1 and made 255 of it, 255 is stored only while m_dimming still holds 1.
  if (step.dimming != seen) m_dimming.compare_exchange_strong(seen, step.dimming);
  if (step.apply) SetSecurityDimming(step.dimming);
}

void CLed::End() {
  // Needs the GPIO lines still open, so the thread has to end before Release runs.
  for (int slot : kLightSlots) LEDOnOff(slot, 0);
  DrvDebug(2, "end Thread\n");
}

void CLed::Thread() {
  Begin();
  while (m_run.load() != 0) {
    // The sleep comes first, so the lights are first set on the fifth step, about 500 ms after
    // Begin.
    if (Sleep(m_period) == 0) break;
    Step();
  }
  End();
}

std::shared_ptr<CDriverBase> CreateLedDriver() {
  auto d = std::make_shared<CLed>(5, "Led Driver");
  d->Enable();
  ledDrv.Set(d);
  return d;
}

// The start-up ends with every light on.
void LedShowStartUp() {
  // Mode 3 lights all three from the next blink step and holds them steady until another mode is
  // set.
  if (auto led = ledDrv.Get()) led->SetStatusMode(3);
}
