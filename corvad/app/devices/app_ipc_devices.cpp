// The driver and system reads of the interface thread. The GPS and speaker
// drivers are not created by this build yet; their entries answer as for a
// missing driver until they are.
#include "app/devices/app_ipc_devices.h"

#include <sys/utsname.h>

#include <cstring>
#include <mutex>
#include <string>

#include "board/board.h"
#include "drivers/device_drv.h"
#include "drivers/rtc.h"

namespace {

// Cuts text to size - 1 bytes and zero-fills the rest of out, so the result is terminated and no
// old bytes stay behind it: with size 4, "12345" becomes "123" and one zero. With size 0 nothing
// is written.
void CopyText(char* out, size_t size, const char* text) {
  if (size == 0) return;
  size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, text, n);
  std::memset(out + n, 0, size - n);
}

bool RtcExists() { return static_cast<bool>(rtcDrv); }

int RtcCheckReset() {
  // Fetched once into a local, so the null test and the call use the same pointer.
  auto rtc = rtcDrv.Get();
  return rtc ? rtc->CheckRTCReset() : 0;
}

int RtcSetSystemTime(struct tm* time, int writeChip) {
  auto rtc = rtcDrv.Get();
  return rtc ? rtc->SetSystemRtcTime(time, writeChip) : 0;
}

void RtcClearReset() {
  if (auto rtc = rtcDrv.Get()) rtc->ClearRTCReset();
}
void NoSafecamVersion(char* out, size_t size) { CopyText(out, size, ""); }
void GpsNoSafecamSetting(int, int, int, int) {}
int SpeakerNotMuted() { return 0; }
int RearsConnected() { return DeviceDrvRearsConnect(); }

// An interface name is one path component of /sys/class/net: the name that
// arrives with the stream description must not lead anywhere else.
bool UsableInterfaceName(const char* name) {
  size_t n = std::strlen(name);
  // 15 characters is the longest name Linux gives an interface; refusing a leading dot keeps out
  // "." and "..", which the character check below would let through.
  if (n == 0 || n > 15 || name[0] == '.') return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.';
    if (!ok) return false;
  }
  return true;
}

// The first line of /sys/class/net/<name>/address.
void MacAddress(const char* interfaceName, char* out, size_t size) {
  // Written before the checks, so that each early return leaves defined text instead of the
  // caller's old bytes.
  CopyText(out, size, "");
  if (!UsableInterfaceName(interfaceName)) return;
  std::string text;
  if (bb::board::ReadNode(std::string("/sys/class/net/") + interfaceName + "/address", &text) != 0) return;
  size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  CopyText(out, size, text.c_str());
}

void KernelRelease(char* out, size_t size) {
  CopyText(out, size, "");
  struct utsname u;
  if (::uname(&u) == 0) CopyText(out, size, u.release);
  // The proc node is read only when uname failed or gave an empty release.
  if (out[0] != '\0') return;
  std::string text;
  if (bb::board::ReadNode("/proc/sys/kernel/osrelease", &text) != 0) return;
  size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  CopyText(out, size, text.c_str());
}

// Guards g_devices while it is copied or replaced; the entries themselves run outside it, on the
// caller's copy.
std::mutex g_lock;
APP_IPC_DEVICES g_devices = AppIpcDefaultDevices();

}  // namespace

APP_IPC_DEVICES AppIpcDefaultDevices() {
  // d starts uninitialised, so an entry added to the struct must also be assigned here, or calling
  // it is undefined.
  APP_IPC_DEVICES d;
  d.rtcExists = RtcExists;
  d.rtcCheckReset = RtcCheckReset;
  d.rtcSetSystemTime = RtcSetSystemTime;
  d.rtcClearReset = RtcClearReset;
  d.safecamDbVersion = NoSafecamVersion;
  d.gpsSetSafecamSetting = GpsNoSafecamSetting;
  d.speakerMute = SpeakerNotMuted;
  d.rearsConnected = RearsConnected;
  d.wifiMacAddress = MacAddress;
  d.kernelRelease = KernelRelease;
  return d;
}

APP_IPC_DEVICES AppIpcDevices() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_devices;
}

APP_IPC_DEVICES AppIpcSetDevices(const APP_IPC_DEVICES& devices) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Copied under the same lock as the replacement, so no other swap can fall between; passing the
  // result back in restores the earlier table.
  APP_IPC_DEVICES old = g_devices;
  g_devices = devices;
  return old;
}
