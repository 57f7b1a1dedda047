// The phone app's lane-line and driver-assistance settings: answered from
// the settings store and the first camera's capture size, and stored back
// into the store and the recording configuration.
//
// The detection region travels as a rectangle in capture pixels; the store
// keeps it as a size ratio (percent) and an offset from the centred
// rectangle in units of width/800 and height/480, so one setting fits every
// capture size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/devices/app_devices.h"
#include "app/gps/app_gps.h"
#include "app/ipc/app_ipc_handlers.h"
#include "app/ipc/app_ipc_internal.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "records/http_answers.h"
#include "settings/settings.h"

namespace {

constexpr int kAdasVersion = 2;
// Region size the store gets with every region the phone sets.
constexpr int kRegionRatio = 80;
// Fixed trigger speeds the phone is shown, km/h.
constexpr int kLdwsSpeed = 50;
constexpr int kFcwsSpeed = 50;
constexpr int kRcwsSpeed = 30;
// Setting numbers of the switches and of the speed-camera alerts.
constexpr int kSettingLdws = 60;
constexpr int kSettingFvsa = 61;
constexpr int kSettingFcws = 62;
constexpr int kSettingLdwsSpeed = 67;
constexpr int kSettingRcws = 80;
constexpr int kSettingTlds = 83;
// Bits of the function byte of CORREX_INFO.
constexpr uint8_t kBitLdws = 1 << 0;
constexpr uint8_t kBitFcws = 1 << 1;
constexpr uint8_t kBitFvsa = 1 << 2;
constexpr uint8_t kBitTlds = 1 << 3;
constexpr uint8_t kBitRcws = 1 << 4;

const char kYellow[] = "\033[33m";
const char kNormal[] = "\033[0m";

struct CaptureSize {
  int32_t width;
  int32_t height;
};

CaptureSize FrontCapture() {
  CORREX_INFO rec = AppRecordInfoSnapshot();
  return {rec.resolution.captureWidth[0], rec.resolution.captureHeight[0]};
}

int Nearest(double v) { return static_cast<int>(std::lround(v)); }

// Sends the recording configuration with the region-move mark as the
// region command 4066. The mark is set in a copy only: a command that the
// state machine sends meanwhile goes out without it.
void SendRegionCommand() {
  CORREX_INFO copy = AppRecordInfoSnapshot();
  copy.adasParam.regionMove = 1;
  constexpr int kId = IPC_MSG_ID_CORREX_ADAS_FRONT_REGION;
  AppDebug(3, "IPC_MSG_TYPE_CORREX - command:%d, type:%d, id:%d, size:%d\n", kId, IPC_QUEUE_CORREX, kId,
           static_cast<int>(sizeof copy));
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORREX, kId, &copy, sizeof copy));
}

void SaveWhenCardReady() {
  if (AppDevices().sdReady(0)) SettingSave(1);
}

}  // namespace

void AppIpcGetLdwsLine() {
  CaptureSize cap = FrontCapture();
  NET_LDWS_LINE a;
  std::memset(&a, 0, sizeof a);
  a.width = cap.width;
  a.height = cap.height;
  a.horizon_y = GetAdasHorizonValue();
  a.bonnet_y = GetAdasBonnetValue();
  a.center_x = GetAdasCenterValue();
  AppDebug(-1, "Get LDWS %d x %d:  %d, %d, %d\n", a.width, a.height, a.horizon_y, a.bonnet_y, a.center_x);
  AppIpcAnswer(IPC_MSG_ID_CORREX_NET_LDWS_LINE, &a, sizeof a);
}

void AppIpcSetLdwsLine(const IPC_MESSAGE& msg) {
  if (msg.length != sizeof(NET_LDWS_LINE)) {
    AppDebug(-1, "Set LDWS: %u bytes, not the %zu of the lane lines; nothing stored\n", msg.length,
             sizeof(NET_LDWS_LINE));
    AppIpcAnswer(IPC_MSG_ID_CORREX_NET_LDWS_LINE_SET_DONE, nullptr, 0);
    return;
  }
  NET_LDWS_LINE r;
  std::memcpy(&r, msg.data, sizeof r);
  CaptureSize cap = FrontCapture();
  // A line outside the picture is left as it was.
  if (r.horizon_y >= 0 && r.horizon_y <= cap.height) SetAdasHorizonValue(r.horizon_y);
  if (r.bonnet_y >= 0 && r.bonnet_y <= cap.height) SetAdasBonnetValue(r.bonnet_y);
  if (r.center_x >= 0 && r.center_x <= cap.width) SetAdasCenterValue(r.center_x);
  AppDebug(-1, "Set LDWS %d x %d:  %d, %d, %d\n", r.width, r.height, r.horizon_y, r.bonnet_y, r.center_x);
  AppUiCommand(APP_MSG_ID_UI_NETWORK_ADAS_SET_UPDATE);
  AppIpcAnswer(IPC_MSG_ID_CORREX_NET_LDWS_LINE_SET_DONE, nullptr, 0);
}

void AppIpcGetAdas() {
  CaptureSize cap = FrontCapture();
  NETWORK_STREAM_INFO stream = AppStreamInfoSnapshot();
  const int64_t w = cap.width;
  const int64_t h = cap.height;
  const int ratio = GetAdasRatio();
  const int xroi = GetAdasXroi();
  const int yroi = GetAdasYroi();

  // 64-bit: the capture size comes from the recorder's report.
  int64_t roiW = ratio * w / 100;
  int64_t roiH = ratio * h / 100;
  double sx = static_cast<double>(w) / 800.0;
  double sy = static_cast<double>(h) / 480.0;
  double x = static_cast<double>((w - roiW) / 2) + sx * xroi;
  double y = static_cast<double>((h - roiH) / 2) + sy * yroi;
  // Kept inside the picture; a picture smaller than its region gives 0.
  x = std::clamp(x, 0.0, static_cast<double>(std::max<int64_t>(0, w - roiW)));
  y = std::clamp(y, 0.0, static_cast<double>(std::max<int64_t>(0, h - roiH)));

  int left = 0;
  int right = 0;
  GetAdasLDWSSensitivityValue(&left, &right);

  NET_ADAS a;
  std::memset(&a, 0, sizeof a);
  a.version = kAdasVersion;
  a.channel = stream.video;
  a.width = cap.width;
  a.height = cap.height;
  a.roi_x = Nearest(x);
  a.roi_y = Nearest(y);
  a.roi_w = static_cast<int32_t>(std::clamp<int64_t>(roiW, INT32_MIN, INT32_MAX));
  a.roi_h = static_cast<int32_t>(std::clamp<int64_t>(roiH, INT32_MIN, INT32_MAX));
  a.ldws_sense_left = left + 1;
  a.ldws_sense_right = right + 1;
  a.rcws_trunk_y = GetAdasCarType() == 0 ? 1 : 0;

  AppDebug(-1, "Get ADAS v%d vid:%dx%d, roi.x,y:%d,%d(+-) --> ROI:%d,%d,%dx%d (roiscale %.1f,%.1f)\n", a.version,
           a.width, a.height, xroi, yroi, a.roi_x, a.roi_y, a.roi_w, a.roi_h, sx, sy);
  AppDebug(-1, "Get ADAS v%d ch:%d %dx%d, ROI:%d,%d,%dx%d, LD-Sense:%d,%d, TrunkOn:%d\n", a.version, a.channel,
           a.width, a.height, a.roi_x, a.roi_y, a.roi_w, a.roi_h, a.ldws_sense_left, a.ldws_sense_right,
           a.rcws_trunk_y);
  AppIpcAnswer(IPC_MSG_ID_CORREX_NET_ADAS, &a, sizeof a);
}

void AppIpcSetAdas(const IPC_MESSAGE& msg) {
  if (msg.length != sizeof(NET_ADAS)) {
    AppDebug(-1, "Set ADAS: %u bytes, not the %zu of the settings; nothing stored\n", msg.length, sizeof(NET_ADAS));
    AppIpcAnswer(IPC_MSG_ID_CORREX_NET_SET_DONE, nullptr, 0);
    return;
  }
  NET_ADAS r;
  std::memcpy(&r, msg.data, sizeof r);
  if (r.version != kAdasVersion) AppDebug(-1, "ADAS Version mismatch! (app:%d != bb:%d)\n", r.version, kAdasVersion);

  CaptureSize cap = FrontCapture();
  if (r.width != cap.width || r.height != cap.height) {
    AppDebug(-1, "%sSet ADAS[%d] : Different resolution! (%dx%d?)%s\n", kYellow, r.channel, r.width, r.height,
             kNormal);
    AppIpcAnswer(IPC_MSG_ID_CORREX_NET_SET_DONE, nullptr, 0);
    return;
  }
  // Without a picture size there is nothing to place a region in (and the
  // region's scale would divide by zero).
  if (cap.width <= 0 || cap.height <= 0) {
    AppDebug(-1, "%sSet ADAS[%d] : No picture size! (%dx%d)%s\n", kYellow, r.channel, r.width, r.height, kNormal);
    AppIpcAnswer(IPC_MSG_ID_CORREX_NET_SET_DONE, nullptr, 0);
    return;
  }
  const int64_t w = cap.width;
  const int64_t h = cap.height;
  const double sx = static_cast<double>(w) / 800.0;
  const double sy = static_cast<double>(h) / 480.0;

  // 1. The region, as offsets from the centred rectangle of its size.
  int64_t rx = std::max<int32_t>(r.roi_x, 0);
  int64_t ry = std::max<int32_t>(r.roi_y, 0);
  bool regionFits = r.roi_w > 0 && r.roi_h > 0 && rx + r.roi_w <= w && ry + r.roi_h <= h;
  if (!regionFits) {
    AppDebug(-1, "%sSet ADAS[%d] : ROI range over! (%lld+%d > %lld, %lld+%d > %lld)%s\n", kYellow, r.channel,
             static_cast<long long>(rx), r.roi_w, static_cast<long long>(w), static_cast<long long>(ry), r.roi_h,
             static_cast<long long>(h), kNormal);
  } else {
    // |offset| stays within 800 (480): the region lies inside the picture.
    SetAdasXroi(Nearest(static_cast<double>(rx - (w - r.roi_w) / 2) / sx));
    SetAdasYroi(Nearest(static_cast<double>(ry - (h - r.roi_h) / 2) / sy));
    SetAdasRatio(kRegionRatio);
  }

  // 2. Lane-departure sensitivities, 1-based on the phone.
  int left = std::max<int32_t>(r.ldws_sense_left, 1);
  int right = std::max<int32_t>(r.ldws_sense_right, 1);
  SetAdasLDWSSensitivityValue(left - 1, right - 1);

  // 3. Vehicle type, from the rear channel's trunk line.
  int trunk = r.rcws_trunk_y;
  if (r.channel == 2) {
    trunk = std::max(trunk, 0);
    SetAdasCarType(trunk == 0 ? 1 : 0);
  }

  AppDebug(-1, "Set ADAS v%d vid:%dx%d, roi:%lld,%lld,%dx%d --> ROI(+-):%d,%d (roiscale %.1f,%.1f)\n", r.version,
           r.width, r.height, static_cast<long long>(rx), static_cast<long long>(ry), r.roi_w, r.roi_h, GetAdasXroi(),
           GetAdasYroi(), sx, sy);
  AppDebug(-1, "Set ADAS v%d ch:%d %dx%d, ROI:%lld,%lld,%dx%d, LD-Sense:%d,%d, TrunkOn:%d\n", r.version, r.channel,
           r.width, r.height, static_cast<long long>(rx), static_cast<long long>(ry), r.roi_w, r.roi_h, left, right,
           trunk);

  // 4. The recording configuration gets what the store now holds, so the
  // two agree also when the store refused a value.
  int storedLeft = 0;
  int storedRight = 0;
  GetAdasLDWSSensitivityValue(&storedLeft, &storedRight);
  int xroi = GetAdasXroi();
  int yroi = GetAdasYroi();
  {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    CORREX_ADAS_PARAM& p = AppGetRecordInfo()->adasParam;
    p.ldwsDebug = static_cast<uint8_t>((storedRight & 15) | ((storedLeft & 15) << 4));
    p.ldwsRightAngle = xroi;
    p.ldwsLeftAngle = yroi;
    p.stopngoDebug = trunk == 0 ? 1 : 0;
  }
  SendRegionCommand();

  AppUiCommand(APP_MSG_ID_UI_NETWORK_ADAS_SET_UPDATE);
  AppIpcAnswer(IPC_MSG_ID_CORREX_NET_SET_DONE, nullptr, 0);
  SaveWhenCardReady();
  AppSafecamSettingApply();
}

void AppIpcGetAdasTrigger() {
  uint8_t on = AppRecordInfoSnapshot().adas;
  NET_ADAS_TRIGGER a;
  std::memset(&a, 0, sizeof a);
  a.version = kAdasVersion;
  a.ldws_on = (on & kBitLdws) ? 1 : 0;
  a.ldws_speed = kLdwsSpeed;
  a.fcws_on = (on & kBitFcws) ? 1 : 0;
  a.fcws_speed = kFcwsSpeed;
  a.rcws_on = (on & kBitRcws) ? 1 : 0;
  a.rcws_speed = kRcwsSpeed;
  a.fvsa_on = (on & kBitFvsa) ? 1 : 0;
  a.tlds_on = (on & kBitTlds) ? 1 : 0;
  a.ongps_on = GetSafecamSettingValue();
  AppDebug(-1,
           "Get ADAS Trigger: ver(%d), cartype(%d), cardir(%d), ld(%d:%d), fc(%d:%d), rc(%d:%d), fv(%d), ongps(%d)\n",
           a.version, a.cartype, a.cardir, a.ldws_on, a.ldws_speed, a.fcws_on, a.fcws_speed, a.rcws_on, a.rcws_speed,
           a.fvsa_on, a.ongps_on);
  AppIpcAnswer(IPC_MSG_ID_CORREX_NET_ADAS, &a, sizeof a);
}

void AppIpcSetAdasTrigger(const IPC_MESSAGE& msg) {
  if (msg.length != sizeof(NET_ADAS_TRIGGER)) {
    AppDebug(-1, "Set ADAS Trigger: %u bytes, not the %zu of the switches; nothing stored\n", msg.length,
             sizeof(NET_ADAS_TRIGGER));
    AppIpcAnswer(IPC_MSG_ID_CORREX_NET_SET_DONE, nullptr, 0);
    return;
  }
  NET_ADAS_TRIGGER r;
  std::memcpy(&r, msg.data, sizeof r);
  if (r.version == kAdasVersion) {
    struct Switch {
      int setting;
      int32_t value;
      uint8_t bit;
    };
    const Switch switches[] = {{kSettingLdws, r.ldws_on, kBitLdws},
                               {kSettingFcws, r.fcws_on, kBitFcws},
                               {kSettingRcws, r.rcws_on, kBitRcws},
                               {kSettingFvsa, r.fvsa_on, kBitFvsa},
                               {kSettingTlds, r.tlds_on, kBitTlds}};
    // The store and the function byte get the same answer: on for a value
    // above 0.
    for (const Switch& s : switches) SetAdasTypeValue(s.setting, s.value > 0);
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    uint8_t& on = AppGetRecordInfo()->adas;
    for (const Switch& s : switches) {
      if (s.value > 0) {
        on = static_cast<uint8_t>(on | s.bit);
      } else {
        on = static_cast<uint8_t>(on & ~s.bit);
      }
    }
  } else {
    SetAdasTypeValue(kSettingLdws, r.ldws_on > 0);
    SaveSettingValue(kSettingLdwsSpeed, r.ldws_speed);
    SetAdasTypeValue(kSettingFvsa, r.fvsa_on > 0);
  }
  SetSafecamSettingValue(r.ongps_on > 0);
  AppDebug(-1,
           "Set ADAS Trigger: ver(%d), cartype(%d), cardir(%d), ld(%d:%d), fc(%d:%d), rc(%d:%d), fv(%d), ongps(%d)\n",
           r.version, r.cartype, r.cardir, r.ldws_on, r.ldws_speed, r.fcws_on, r.fcws_speed, r.rcws_on, r.rcws_speed,
           r.fvsa_on, r.ongps_on);
  if (r.version == kAdasVersion) SendRegionCommand();
  AppIpcAnswer(IPC_MSG_ID_CORREX_NET_SET_DONE, nullptr, 0);
  SaveWhenCardReady();
}
