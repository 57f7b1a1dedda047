/*
 * Holds the process-wide status records and hands out pointers to them, so writer and readers
 * share the same memory without a copy or a lock. The park-event note is copied in and out by
 * value instead, and the wake-up flag is atomic.
 */
#include "shell/gui_records.h"

#include <atomic>
#include <cstring>

namespace {

CORVAD_INFO g_appInfo;
CORMIRA_INFO g_playerInfo;
GPS_SENSITIVITY g_gpsInfo;

struct ParkEventNote {
  int stored = 0;
  int first = 0;
  int second = 0;
  BB_TM from{};
  BB_TM to{};
};
ParkEventNote g_parkEvent;

std::atomic<int> g_wakeup{0};

}  // namespace

CORVAD_INFO* GetBlackBoxAppInfo() { return &g_appInfo; }
CORMIRA_INFO* GetBlackBoxPlayerInfo() { return &g_playerInfo; }
GPS_SENSITIVITY* GetBlackBoxGPSSensitivityInfo() { return &g_gpsInfo; }

// The park-event note and the wake-up flag are left as they are.
void GuiRecordsClear() {
  std::memset(&g_appInfo, 0, sizeof g_appInfo);
  std::memset(&g_playerInfo, 0, sizeof g_playerInfo);
  std::memset(&g_gpsInfo, 0, sizeof g_gpsInfo);
}

void SetParkEventInfo(int first, int second, BB_TM from, BB_TM to) {
  g_parkEvent.first = first;
  g_parkEvent.second = second;
  g_parkEvent.from = from;
  g_parkEvent.to = to;
  g_parkEvent.stored = 1;
}

bool CheckParkEventInfoSave() { return g_parkEvent.stored > 0; }

// Copies the note even if none was stored, in which case both numbers are 0;
// CheckParkEventInfoSave tells the difference. All four pointers must be valid.
void GetParkEventInfo(int* first, int* second, BB_TM* from, BB_TM* to) {
  *first = g_parkEvent.first;
  *second = g_parkEvent.second;
  *from = g_parkEvent.from;
  *to = g_parkEvent.to;
}

void SetWakeupfromSleep(int on) { g_wakeup = on; }
int GetWakeupfromSleep() { return g_wakeup.load(); }
