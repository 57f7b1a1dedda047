// RecordThread's loop and its dispatch table, generated from the id list.
#include "record/record_thread.h"

#include <unistd.h>

#include <array>

#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "record/record_thread_handlers.h"
#include "record_context.h"
#include "record_log.h"
#include "record_msg.h"

namespace {

// usleep counts in microseconds, so a wait of 20 ms is passed on as 20000.
void DefaultSleep(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }
RecordSleepFn g_sleep = DefaultSleep;

// ---- the message table ----

using RecordUiHandler = bool (*)(const SYSTEM_MESSAGE& msg);

enum class Kind { HANDLED, LOG, UNKNOWN };

struct UiDef {
  int32_t id;
  const char* name;
  RecordUiHandler handler;  // null: nothing beyond the log
  Kind kind;
};

constexpr UiDef kUiDefs[] = {
#define RECORD_UI(id, NAME, Handler) {id, #NAME, Handler, Kind::HANDLED},
#define RECORD_UI_LOG(id, NAME) {id, #NAME, nullptr, Kind::LOG},
#define RECORD_UI_UNKNOWN(id, NAME) {id, #NAME, nullptr, Kind::UNKNOWN},
#include "record/record_thread_ids.def"
#undef RECORD_UI
#undef RECORD_UI_LOG
#undef RECORD_UI_UNKNOWN
};

// Starting last at 200 lets one comparison reject an id below 201, a repeated id and a step
// backwards: after 205, both 205 and 204 fail.
constexpr bool UiDefsInRange() {
  int32_t last = RECORD_MSG_ID_FIRST - 1;
  for (const UiDef& d : kUiDefs) {
    if (d.id <= last || d.id > RECORD_MSG_ID_LAST) return false;
    last = d.id;
  }
  return true;
}
static_assert(UiDefsInRange(), "message ids rising, unique and within 201..261");

constexpr int kUiTableSize = RECORD_MSG_ID_LAST - RECORD_MSG_ID_FIRST + 1;

// Indexed by id - 201; null for an id that is not listed.
const std::array<const UiDef*, kUiTableSize>& UiTable() {
  // Built on the first call and then kept. The empty braces leave null in each gap between listed
  // ids, and the stored pointers stay valid because kUiDefs has static storage.
  static const std::array<const UiDef*, kUiTableSize> table = [] {
    std::array<const UiDef*, kUiTableSize> t{};
    for (const UiDef& d : kUiDefs) t[static_cast<size_t>(d.id - RECORD_MSG_ID_FIRST)] = &d;
    return t;
  }();
  return table;
}

const UiDef* UiLookup(int32_t id) {
  // The range test has to come before the subtraction: id 200 would give -1, which the cast turns
  // into a huge index.
  if (id < RECORD_MSG_ID_FIRST || id > RECORD_MSG_ID_LAST) return nullptr;
  return UiTable()[static_cast<size_t>(id - RECORD_MSG_ID_FIRST)];
}

}  // namespace

const char* RecordMsgName(int32_t id) {
  const UiDef* d = UiLookup(id);
  return d != nullptr ? d->name : nullptr;
}

void RecordSetSleep(RecordSleepFn fn) { g_sleep = fn ? fn : DefaultSleep; }
void RecordSleepMs(int ms) { g_sleep(ms); }

bool RecordHandleMessage(const SYSTEM_MESSAGE& msg) {
  // Exit is answered before the table is consulted, so it ends the thread whatever the id list
  // says about it.
  if (msg.id == RECORD_MSG_ID_EXIT) {
    RECORD_LOG(1, "stop Record Ui Thread\n");
    return false;
  }
  const UiDef* d = UiLookup(msg.id);
  if (d == nullptr || d->kind == Kind::UNKNOWN) {
    RECORD_LOG(-1, "Ui msg : Unknown msg : %ld\n", static_cast<long>(msg.id));
    // True keeps the loop running: an id nobody handles is logged and dropped.
    return true;
  }
  RECORD_LOG(1, "record msg : %s\n", d->name);
  return d->handler != nullptr ? d->handler(msg) : true;
}

void* RecordThread(void*) {
  RecordContext& ctx = RecordCtx();
  RECORD_LOG(1, "run Record Ui Thread\n");
  while (ctx.recordThreadRun) {
    SYSTEM_MESSAGE m;
    if (SystemMessageReceiveBlocked(&m, RECORD_MSG_TYPE_RECORD) != 1) {
      // Without this pause a receive that keeps failing would spin the loop at full speed.
      usleep(10 * 1000);
      continue;
    }
    bool go = RecordHandleMessage(m);
    // Freed once the handler has returned, so a handler must copy whatever it needs for longer
    // than its own call.
    bbMemFree(m.payload);
    if (!go) ctx.recordThreadRun = false;
  }
  return nullptr;
}
