// The phone app's device information (7001) and status (7003), built from
// copies of the shared records taken under their locks.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/devices/app_devices.h"
#include "app/ipc/app_ipc_handlers.h"
#include "app/ipc/app_ipc_internal.h"
#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/shell/app_programs.h"
#include "ipc/ipc_ids.h"
#include "records/http_answers.h"

namespace {

// Product version, shown to the phone app.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionPatch = 0;

// Hundredths of a value, truncated; 0 for a value that is no number or does
// not fit.
int32_t Hundredths(float v) {
  // In single precision, as the value was measured: 12.70 V held as
  // 12.6999998 gives 1270, not 1269.
  double x = static_cast<double>(v * 100.0f);
  if (!std::isfinite(x) || x >= 2147483647.0 || x <= -2147483648.0) return 0;
  return static_cast<int32_t>(x);
}

std::string SafecamVersion(const APP_DEVICES& dev) {
  char text[16];
  dev.safecamDbVersion(text, sizeof text);
  return AppIpcFieldText(text);
}

}  // namespace

void AppIpcGetInformation() {
  APP_DEVICES dev = AppDevices();
  NETWORK_STREAM_INFO stream = AppStreamInfoSnapshot();

  NET_INFORMATION a;
  std::memset(&a, 0, sizeof a);
  AppIpcSetField(a.name, "corvad");
  AppIpcSetField(a.company, APP_COMPANY_NAME);
  AppIpcSetField(a.model, GetModelName());
  std::snprintf(a.version, sizeof a.version, "%d.%d%d", kVersionMajor, kVersionMinor, kVersionPatch);
  char release[65];
  dev.kernelRelease(release, sizeof release);
  AppIpcSetField(a.osversion, std::string("Linux ") + AppIpcFieldText(release));
  AppIpcSetField(a.protocol, "RTP/RTSP");
  int rears = dev.rearsConnected();
  if (rears < 0) rears = 0;
  if (rears > 3) rears = 3;
  std::snprintf(a.vchannels, sizeof a.vchannels, "%d", rears + 1);
  char mac[32];
  dev.wifiMacAddress(AppIpcFieldText(stream.interface).c_str(), mac, sizeof mac);
  AppIpcSetField(a.macaddress, AppIpcFieldText(mac));
  AppIpcSetField(a.ongpsver, SafecamVersion(dev));
  AppIpcSetField(a.ssid, AppIpcFieldText(stream.ssid));
  // The key goes to correx, which hands it only to a logged-in phone; it is
  // never logged here.
  AppIpcSetField(a.netpasswd, AppIpcFieldText(stream.wpapsk));

  AppDebug(-1, "Get Information %s, %s, %s, %s, %s, %s, %s, %s, %s, %s\n", a.name, a.company, a.model, a.version,
           a.osversion, a.protocol, a.vchannels, a.macaddress, a.ongpsver, a.ssid);
  AppIpcAnswer(IPC_MSG_ID_CORREX_NET_INFORMATION, &a, sizeof a);
}

void AppIpcGetStatus() {
  APP_DEVICES dev = AppDevices();
  CORVAD_INFO info = AppInfoSnapshot();
  NETWORK_STREAM_INFO stream = AppStreamInfoSnapshot();

  NET_STATUS a;
  std::memset(&a, 0, sizeof a);
  a.bootcount = info.bootCount;
  a.recmode = info.recordStatus;
  a.gpsstatus = info.gpsStatus;
  a.voltage = Hundredths(info.voltageLevel);
  a.temperature = info.temperature;
  a.g_sensor_x = Hundredths(info.gsensorX);
  a.g_sensor_y = Hundredths(info.gsensorY);
  a.g_sensor_z = Hundredths(info.gsensorZ);
  a.rearcam = dev.rearsConnected();
  AppIpcSetField(a.ongpsver, SafecamVersion(dev));
  AppIpcSetField(a.ssid, AppIpcFieldText(stream.ssid));
  a.drivemode = info.recordMode != 0 ? 1 : 0;

  AppDebug(-1, "Get Status gps(%d) volt(%d) temp(%d) rear(%d) ongps(%s) ssid(%s) drivemode(%d)\n", a.gpsstatus,
           a.voltage, a.temperature, a.rearcam, a.ongpsver, a.ssid, a.drivemode);
  AppIpcAnswer(IPC_MSG_ID_CORREX_NET_STATUS, &a, sizeof a);
}
