// The receive thread of queue 2000, on which every screen handler runs. It
// shows the start mode's first screen, then takes the messages one by one:
// a payload goes into one of the kept records (gui_records.h), a message
// switches the screen (app_switcher.h) or becomes an event for the active
// screen's handler. Messages that come while no screen is active are
// dropped with a line.
#pragma once
#include <atomic>
#include <cstdint>

#include "ipc/ipc_message.h"

// corvis's own message on queue 2000 (no other program sends it): a report
// of the touch calibration's sampling thread, four words, which becomes the
// calibration screen's user event GUI_MSG_ID_UI_CALIBRATION_REPORT.
constexpr uint32_t kGuiCalibrationReportMsg = 2119;

// The thread's body (its argument is the start mode) and its run flag; it
// waits for a message at most IPC_RECEIVE_WAIT_MS between two looks at the
// flag and at the switcher's drive-start wait.
void* IPCGuiInterfaceThread(void* startMode);
std::atomic<int32_t>& IPCGuiThreadRunFlag();

// Acts on one message as the thread does. The thread keeps one event record
// of each kind: a message sets the event id and the words it names, and the
// other words keep what they last had. A payload shorter than the words a
// message needs (2006: 8 bytes, 2007 and 2008: 12, 2113: 8, 2019: 4) is
// logged and not used; a longer one is cut to its target.
void GuiIpcHandle(const IPC_MESSAGE& m);
// Clears the event records (the thread does at its start).
void GuiIpcReset();

// Test entry points of the GUI without a caller; they do nothing.
void GuiFBTest();
void GuiOnGpsImgTest();
