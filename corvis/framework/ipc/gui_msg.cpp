/*
 * Turns request, event and timer ids into names for log lines. The .def lists that gui_msg.h
 * expands into enums are expanded here into constant tables, and the static_asserts prove at
 * compile time what both lookups count on.
 */
#include "ipc/gui_msg.h"

namespace {

#define GUI_REQ(id, NAME, queue, message, payload, level, suffix) {id, #NAME},
#define GUI_REQ_SETTING(id, NAME, message, getter) {id, #NAME},
#define GUI_REQ_IGNORED(id)
#define GUI_EVENT(id, NAME) {id, #NAME},
constexpr IPC_MSG_NAME kNames[] = {
#include "ipc/gui_request_ids.def"
};
#undef GUI_REQ
#undef GUI_REQ_SETTING
#undef GUI_REQ_IGNORED
#undef GUI_EVENT
static_assert(IpcMsgNamesSorted(kNames), "in-process ids sorted and unique");

#define GUI_TIMER(id, NAME) #NAME,
#define GUI_TIMER_UNNAMED(id) nullptr,
constexpr const char* kTimerNames[] = {
#include "ipc/gui_timer_ids.def"
};
#undef GUI_TIMER
#undef GUI_TIMER_UNNAMED

#define GUI_TIMER(id, NAME) id,
#define GUI_TIMER_UNNAMED(id) id,
constexpr int kTimerIds[] = {
#include "ipc/gui_timer_ids.def"
};
#undef GUI_TIMER
#undef GUI_TIMER_UNNAMED

// GuiTimerName uses the id as an index, so id 3 must stand on the list's fourth line.
constexpr bool TimersCountUp() {
  for (int i = 0; i < static_cast<int>(sizeof kTimerIds / sizeof kTimerIds[0]); ++i) {
    if (kTimerIds[i] != i) return false;
  }
  return true;
}
static_assert(TimersCountUp(), "timer ids rise from 0 without a gap");
static_assert(sizeof kTimerIds / sizeof kTimerIds[0] == kGuiTimerCount, "one line per timer");

}  // namespace

const char* GuiMsgName(int32_t id) {
  // Answered ahead of the table, whose text for this id would end in _EVENT.
  if (id == GUI_MSG_ID_UI_EXIT_SETTING_EVENT) return "GUI_MSG_ID_UI_EXIT_SETTING";
  return id < 0 ? nullptr : IpcMsgNameIn(kNames, static_cast<uint32_t>(id));
}

const char* GuiTimerName(int32_t id) { return id >= 0 && id < kGuiTimerCount ? kTimerNames[id] : nullptr; }
