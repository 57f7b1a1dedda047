/*
 * Watches a receiver's status node for a rear camera and posts UI messages when the camera comes,
 * goes or changes resolution. One thread calls Begin once and then Step after each sleep; Step
 * goes through a boot wait, a first reading that sets ready, and a check after power-on before it
 * settles into SteadyState. Each reading goes through GetHWStatus, which also stores the width in
 * the channel. SteadyState disables the driver after it reports a change and does nothing while
 * disabled.
 */
#include "drivers/rear_cam.h"

#include <cstdlib>
#include <string>

#include "board/board.h"
#include "drivers/device_drv.h"
#include "drivers/drv_post.h"

namespace {

// Polling runs at this period until the first usable reading, and at kReadyPeriodMs from then on.
constexpr int kFirstPeriodMs = 100;
constexpr int kReadyPeriodMs = 300;

constexpr int kRearIn = 262;         // APP_MSG_ID_UI_REAR_IN
constexpr int kRearOut = 263;        // APP_MSG_ID_UI_REAR_OUT
constexpr int kRearDifferent = 264;  // APP_MSG_ID_UI_REAR_DIFFERENT

// Codes of the receiver without a usable picture.
bool NoPicture(int code, bool front) {
  switch (code) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x04:
    case 0x05:
    case 0x08:
    case 0x10:
    case 0x20:
    case 0x80:
      return true;
    case 0x03:
    case 0x09:
      return !front;  // the front receiver: 0x09 is 2560 wide, 0x03 unknown
    default:
      return false;
  }
}

// The width of a code: 0 when the code is not one the receiver sends.
int WidthOf(int code, bool front) {
  if (code == 0x07 || code == 0x40) return 1920;
  if (front && code == 0x09) return 2560;
  // -1 is stored as the channel's width, whereas 0 makes the setters keep the width they had.
  if (NoPicture(code, front)) return -1;
  return 0;
}

}  // namespace

CRearCam::CRearCam(int id, const char* name) : CThreadDriver(id, name, "BB_DEBUG_REARCAM") {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  Init();
}

CRearCam::~CRearCam() {
  Destroying();
  // Must come before the line is released, because Power falls back to the GPIO when the node
  // cannot be written.
  Power(false);
  bbGpioDeinit(m_gpio);
  m_gpio = nullptr;
}

void CRearCam::Init() {
  m_gpio = bbGpioInit(kPowerGpio);
  // The value goes in before the direction, so the line is high as soon as it becomes an output.
  bbGpioSetValue(m_gpio, 1);
  bbGpioDirection(m_gpio, 1);
  std::string text;
  // Only tests that the node can be read; its text is not used.
  if (bb::board::ReadNode(kPowerNode, &text) != 0) {
    DrvDebug(-1, "There is no Rearcam power control path:%s\n", kPowerNode);
  }
  Power(true);
  m_pollPeriod = kFirstPeriodMs;
  for (Channel& c : m_ch) {
    c.firstCheckDone = 0;
    c.wakeupRecheck = 0;
  }
  if (StartThread()) ++m_threads;
  DrvDebug(0, "Total RearCam Thread:%d\n", m_threads);
}

void CRearCam::Exit() {
  Power(false);
  if (m_run.load() == 0) return;
  CThreadDriver::Exit();
  DrvDebug(2, "thread - destroy. total:%d\n", m_threads);
}

// Switching on twice is ignored, so a running power-on wait does not start over; switching off is
// carried out on each call.
void CRearCam::Power(bool on) {
  if (on && m_power.load() != 0) {
    DrvDebug(0, ">>>>> rear camera already power on <<<<<\n");
    return;
  }
  if (bb::board::WriteNode(kPowerNode, on ? "1" : "0") != 0) bbGpioSetValue(m_gpio, on ? 1 : 0);
  for (Channel& c : m_ch) {
    // Switching on arms the wait that leads to CheckAfterPowerOn. Switching off cancels it and
    // marks the first check as done, so after the next power-on a comparison takes place only if
    // WakeupRecheck asked for it.
    c.powerOnWait = on ? kPowerOnWaitMs : 0;
    if (!on) c.firstCheckDone = 1;
  }
  DrvDebug(0, on ? "<<<<< REAR CAMERA POWER ON >>>>>\n" : "<<<<< REAR CAMERA POWER OFF >>>>>\n");
  m_power = on ? 1 : 0;
}

int CRearCam::WakeupRecheck() {
  for (Channel& c : m_ch) c.wakeupRecheck = 1;
  return 0;
}

int CRearCam::IsConnect(int ch) { return Valid(ch) ? m_ch[ch].connected.load() : 0; }
void CRearCam::SetConnect(int ch, int v) {
  if (Valid(ch)) m_ch[ch].connected = v;
}
int CRearCam::GetReady(int ch) { return Valid(ch) ? m_ch[ch].ready.load() : 0; }
void CRearCam::SetReady(int ch, int v) {
  if (Valid(ch)) m_ch[ch].ready = v;
}
int CRearCam::GetRearStatusRaw(int ch) { return Valid(ch) ? m_ch[ch].raw.load() : 0; }
void CRearCam::SetRearStatusRaw(int ch, int v) {
  if (Valid(ch)) m_ch[ch].raw = v;
}
// A channel out of range gives -1, the same as a known code without a picture.
int CRearCam::GetRearResolution(int ch) { return Valid(ch) ? m_ch[ch].width.load() : -1; }
int CRearCam::GetDetectRearResolution(int ch) { return Valid(ch) ? m_ch[ch].decided.load() : -1; }

bool CRearCam::IsConnectedWidth(int w) {
  return w == 720 || w == 960 || w == 1280 || w == 1920 || w == 2560 || w == 3840;
}

int CRearCam::SetRearResolution(int ch, int code) {
  if (!Valid(ch)) return -1;
  int width = WidthOf(code, false);
  if (width == 0) {
    DrvDebug(-1, "SetRearResolution[%d] Error. resolution value is not defined. %d\n", ch, code);
    // An undefined code leaves the old width in force, so GetHWStatus goes on reporting a camera
    // that was there before.
    return m_ch[ch].width.load();
  }
  m_ch[ch].width = width;
  return width;
}

int CRearCam::SetFrontResolution(int ch, int code) {
  if (!Valid(ch)) return -1;
  int width = WidthOf(code, true);
  if (width == 0) {
    DrvDebug(-1, "SetFrontResolution Error. resolution value is not defined. %d\n", code);
    return m_ch[ch].width.load();
  }
  m_ch[ch].width = width;
  return width;
}

// Gives 1 for a width with a picture, else 0. Callers must look at the status as well: kUnreadable
// means there was no reading, so the 0 says nothing about the camera.
int CRearCam::GetHWStatus(int ch, uint8_t* status) {
  *status = kUnreadable;
  // The receiver has a fourth status node, but the tables end at channel 2.
  if (!Valid(ch)) return 0;
  std::string text;
  if (bb::board::ReadNode("/sys/devices/platform/n5/status" + std::to_string(ch), &text) != 0) return 0;
  text = text.substr(0, text.find('\n'));
  char* end = nullptr;
  // Base 16 takes the text with or without 0x: 40 becomes 0x40, which WidthOf maps to 1920.
  unsigned long code = std::strtoul(text.c_str(), &end, 16);
  // A line without a hexadecimal code is no reading, not a camera gone.
  if (end == text.c_str()) return 0;
  *status = static_cast<uint8_t>(code & 0xff);
  DrvDebug(3, "Rear[%d] Status:%x(%s)\n", ch, *status, text.c_str());
  if (*status == kUnreadable) return 0;
  int width = SetRearResolution(ch, *status);
  if (IsConnectedWidth(width)) return 1;
  // Of the codes without a picture, only 0x00 passes as a camera gone; the others count as no
  // reading.
  if (width == -1 && *status != 0) *status = kUnreadable;
  return 0;
}

// Makes the latest reading the reference for later comparisons: previous and decided serve
// SteadyState, the recorded pair serves CheckAfterPowerOn. It copies c.width, so GetHWStatus has
// to run first.
void CRearCam::Decide(Channel& c, int connected) {
  c.connected = connected;
  c.recordedState = connected;
  c.previous = connected;
  c.decided = c.width.load();
  c.recordedWidth = c.width.load();
}

void CRearCam::Begin(int ch) {
  if (!Valid(ch)) return;
  Channel& c = m_ch[ch];
  DrvDebug(0, "start HDThread[%d]\n", ch);
  uint8_t status;
  Decide(c, GetHWStatus(ch, &status));
  c.ready = 0;
  c.firstCheckDone = 0;
  c.bootWait = kBootWaitMs;
  DrvDebug(0, "HD cam detect wait. rearNo:%d, time:%d\n", ch, kBootWaitMs);
  DrvDebug(0, "Support only FHD rear cam\n");
}

void CRearCam::Step(int ch) {
  if (!Valid(ch)) return;
  Channel& c = m_ch[ch];
  const int period = m_pollPeriod.load();
  uint8_t status;
  if (c.bootWait.load() > 0) {
    GetHWStatus(ch, &status);
    // These two statuses use up the wait by one period per step; any other code ends it at once.
    if (status == 0x00 || status == kUnreadable) {
      c.bootWait -= period;
      if (c.bootWait.load() >= 0) {
        DrvDebug(3, "-----> REAR[%d] CAMERA BOOT WAIT:%d\n", ch, c.bootWait.load());
        return;
      }
    }
    c.bootWait = 0;
  }
  if (c.ready.load() == 0) {
    int r = GetHWStatus(ch, &status);
    // Ready stays 0, and the next step tries again.
    if (status == kUnreadable) return;
    m_pollPeriod = kReadyPeriodMs;
    Decide(c, r);
    c.ready = 1;
    // The references are fresh, so a pending check after power-on is dropped.
    c.powerOnWait = 0;
    DrvDebug(0, "Rearcam[%d] Ready. reg:0x%x, decision:%d, resolution:%d, ready:%x\n", ch, status, r, c.width.load(),
             1);
    SteadyState(ch);
    return;
  }
  if (c.powerOnWait.load() > 0) {
    c.powerOnWait -= period;
    // Changes during this wait are not reported; the check at its end compares the outcome once.
    if (c.powerOnWait.load() > 0) {
      DrvDebug(3, "-----> REAR[%d] CAMERA POWER ON WAIT:%d\n", ch, c.powerOnWait.load());
      return;
    }
    c.powerOnWait = 0;
    CheckAfterPowerOn(ch);
    return;
  }
  SteadyState(ch);
}

void CRearCam::CheckAfterPowerOn(int ch) {
  Channel& c = m_ch[ch];
  uint8_t status;
  int r = GetHWStatus(ch, &status);
  // The references of SteadyState are updated first, so it does not report again what this check
  // finds.
  c.connected = r;
  c.previous = r;
  c.decided = c.width.load();
  if (m_power.load() == 0) {
    c.firstCheckDone = 1;
    DrvDebug(0, "Rearcam[%d] first check end. power off.\n", ch);
    return;
  }
  // The comparison runs once after Begin and then only when WakeupRecheck has asked for it.
  if (c.firstCheckDone.load() != 0 && c.wakeupRecheck.load() == 0) return;
  c.firstCheckDone = 1;
  c.wakeupRecheck = 0;
  if (r == c.recordedState.load() && c.decided.load() == c.recordedWidth.load()) {
    DrvDebug(0, "Rearcam[%d] first check is ok.\n", ch);
    return;
  }
  DrvDebug(0, "Rearcam[%d] first check is fail. re-config rearcam. value:%d, resolution:%d\n", ch, r, c.decided.load());
  // The driver stays enabled after these two.
  if (r != 0) {
    c.recordedState = r;
    DrvPostUi(kRearIn);
  } else {
    c.recordedState = 0;
    DrvPostUi(kRearOut);
  }
  c.recordedWidth = c.decided.load();
}

void CRearCam::SteadyState(int ch) {
  if (m_enable.load() == 0 || m_power.load() == 0) return;
  Channel& c = m_ch[ch];
  uint8_t status;
  int r = GetHWStatus(ch, &status);
  // A missing reading is neither in nor out, so the last state stands.
  if (status == kUnreadable) return;
  c.raw = r;
  const int before = c.previous.load();
  if (r == before) {
    int decided = c.decided.load();
    int width = c.width.load();
    if (r != 0 && decided >= 0 && decided != width) {
      DrvDebug(-1, " Rear[%d] resolution is diffrent(old %d != new %d). What??? \n", ch, decided, width);
      DrvDebug(-1, DRV_RED "[EVENT] REAR[%d] - Change\n" DRV_END, ch);
      DrvPostUi(kRearDifferent);
      Disable();
    }
  } else {
    // The new state is stored before the message goes out, so it is not reported a second time
    // once the driver is enabled again.
    Decide(c, r);
    DrvDebug(-1, DRV_RED "[EVENT] REAR[%d] - %s\n" DRV_END, ch, r != 0 ? "IN" : "OUT");
    DrvPostUi(r != 0 ? kRearIn : kRearOut);
    Disable();
  }
  DrvDebug(3, "No : %d, reg : %x, rear : %d => %d rearDone = %d counter = %d connected = %d\n", ch, status, before, r,
           0, 0, c.connected.load());
}

void CRearCam::Thread() {
  DrvPrint("[RearCam Driver] HDThreadMain(%d)\n", 0);
  Begin(0);
  while (m_run.load() != 0) {
    // The period is read afresh each round because Step changes it when the channel becomes ready.
    if (Sleep(m_pollPeriod.load()) == 0) break;
    Step(0);
  }
  DrvDebug(2, "end HDThread[%d]\n", 0);
}

std::shared_ptr<CDriverBase> CreateRearCamDriver() {
  auto d = std::make_shared<CRearCam>(15, "RearCam Driver");
  // The constructor has already started the thread; until this call SteadyState returns without a
  // reading if the driver starts out disabled.
  d->Enable();
  rearCamDrv.Set(d);
  return d;
}
