/*
 * Carries requests from the calling threads to the processes that do the work, in two halves. The
 * command functions queue a message, with any record copied into a block of its own. GuiThread
 * takes those messages one at a time, GuiRequestHandle looks each id up in kRequests, and Handle
 * builds the outgoing payload as the row's Payload value says. The block changes hands with the
 * message: PostBlock allocates it and GuiRequestHandle frees it after handling.
 */
#include "ipc/gui_request.h"

#include <cstdio>
#include <cstring>

#include "ipc/gui_msg.h"
#include "ipc/gui_play.h"
#include "ipc/gui_senders.h"
#include "ipc/gui_table.h"
#include "mem/bb_mem.h"
#include "screen/app_switcher.h"
#include "settings/settings.h"
#include "shell/gui_log.h"

namespace {

// Tells Handle where the payload comes from: P1 and P1P2 forward the posted words, SETTING and
// WARNING read the settings instead, and the values from DEBUG_MODE on need a record block.
enum class Payload { NONE, P1, P1P2, SETTING, WARNING, DEBUG_MODE, ZOOM, CAPTURE, REMOVE, PLAY, THUMB };
// A kIgnored id is dropped without a line, while a kEvent id is logged as unknown although it has
// a row.
enum class Kind { kRequest, kIgnored, kEvent };
constexpr int LOG_NONE = 99;  // never printed

struct Request {
  int32_t id;
  Kind kind;
  const char* name;
  uint32_t queue;
  uint32_t message;
  Payload payload;
  // GUI_REQ leaves this null and Handle calls it unchecked for Payload::SETTING, so such a row
  // needs GUI_REQ_SETTING.
  int (*getter)();
  int level;
  // A printf format whose conversions must match the payload: one int in LogValue, two for P1P2.
  // When empty, the values are left out of the line.
  const char* suffix;
};

#define GUI_REQ(id, NAME, queue, message, payload, level, suffix) \
  {id, Kind::kRequest, #NAME, queue, message, Payload::payload, nullptr, level, suffix},
#define GUI_REQ_SETTING(id, NAME, message, getter) \
  {id, Kind::kRequest, #NAME, 1000, message, Payload::SETTING, getter, 1, " - %d"},
#define GUI_REQ_IGNORED(id) {id, Kind::kIgnored, nullptr, 0, 0, Payload::NONE, nullptr, LOG_NONE, ""},
#define GUI_EVENT(id, NAME) {id, Kind::kEvent, #NAME, 0, 0, Payload::NONE, nullptr, LOG_NONE, ""},
constexpr Request kRequests[] = {
#include "ipc/gui_request_ids.def"
};
#undef GUI_REQ
#undef GUI_REQ_SETTING
#undef GUI_REQ_IGNORED
#undef GUI_EVENT

// GuiFindById halves the table, so a row out of order could be missed at run time; here it stops
// the build.
static_assert(GuiIdsRise(kRequests), "request ids sorted and unique");

// Starts at 0, so the flag must be set before GuiThread runs or its loop ends at once.
std::atomic<int32_t> g_run{0};

int Post(int32_t type, int32_t id, int32_t p1, int32_t p2, void* payload) {
  // The wait is armed before the send, because the request thread may handle the message as soon
  // as it is queued. The type is tested too, since a system message may carry the same id number.
  if (type == GUI_MSG_TYPE_UI && (id == GUI_MSG_ID_UI_RECORD_START_REQUEST || id == GUI_MSG_ID_UI_EXIT_SETTING ||
                                  id == GUI_MSG_ID_UI_EXIT_PLAY_REQUEST)) {
    GuiAppAwaitDriveStart();
  }
  return SystemMessageSend(SYSTEM_MESSAGE{type, id, p1, p2, payload});
}

// A copy of record in a block of its own, or null.
void* Block(const void* record, size_t size) {
  void* b = bbMemAlloc(size);
  if (b != nullptr) std::memcpy(b, record, size);
  return b;
}

// The size travels in param2 and param1 stays 0. Without a block both size and payload are empty,
// which TakeRecord reports as a missing record.
int PostBlock(int id, const void* record, size_t size) {
  void* b = Block(record, size);
  return Post(GUI_MSG_TYPE_UI, id, 0, b != nullptr ? static_cast<int32_t>(size) : 0, b);
}

// The record of a request's block, zeroed and filled with at most its own
// size; false when the request came without one.
template <class Record>
bool TakeRecord(const SYSTEM_MESSAGE& m, Record* out) {
  // Zeroing first gives a short block defined contents: 12 bytes posted for a 40-byte record leave
  // the last 28 zero. A longer block is cut to the record, and a negative param2 counts as 0.
  std::memset(out, 0, sizeof *out);
  if (m.payload == nullptr) return false;
  size_t n = m.param2 > 0 ? static_cast<size_t>(m.param2) : 0;
  std::memcpy(out, m.payload, n < sizeof *out ? n : sizeof *out);
  return true;
}

void Log(const Request& r, const char* tail) {
  if (r.level != LOG_NONE) GuiDebug(r.level, "gui Ui msg : %s%s\n", r.name, tail);
}

void LogValue(const Request& r, int value) {
  char tail[64] = "";
  if (*r.suffix != '\0') std::snprintf(tail, sizeof tail, r.suffix, value);
  // The slot goes inside the name instead of in a suffix, so value 1 prints
  // GUI_MSG_ID_UI_SD1_FORMAT_START.
  if (r.id == GUI_MSG_ID_UI_SD_FORMAT_START || r.id == GUI_MSG_ID_UI_SD_FORMAT_START_REQUEST) {
    // The SD slot is part of these two names.
    GuiDebug(r.level, "gui Ui msg : GUI_MSG_ID_UI_SD%d_FORMAT_START%s\n", value,
             r.id == GUI_MSG_ID_UI_SD_FORMAT_START_REQUEST ? "_REQUEST" : "");
    return;
  }
  Log(r, tail);
}

void Missing(const Request& r) { GuiDebug(-1, "[ERROR] gui Ui msg : %s without its record. Skip\n", r.name); }

int SendWords(const Request& r, const int32_t* words, size_t count) {
  return IPCMessageSend(IpcMakeMessage(r.queue, r.message, words, count * sizeof(int32_t)));
}

template <class Record>
int SendRecord(const Request& r, const Record& record) {
  return IPCMessageSend(IpcMakeMessage(r.queue, r.message, &record, sizeof record));
}

// Packs three settings into one word, a byte each: key 60 in bits 16 to 23, key 61 in bits 8 to
// 15, key 62 in bits 0 to 7. Values 1, 0, 1 give 0x010001. The mask keeps a negative or large
// value out of its neighbours' bytes.
int WarningSwitches() {
  auto bits = [](int key) { return static_cast<uint32_t>(GetAdasTypeValue(key)) & 0xffu; };
  return static_cast<int>(bits(60) << 16 | bits(61) << 8 | bits(62));
}

void Handle(const Request& r, const SYSTEM_MESSAGE& m) {
  switch (r.payload) {
    case Payload::NONE:
      Log(r, "");
      SendWords(r, nullptr, 0);
      return;
    case Payload::P1: {
      LogValue(r, m.param1);
      const int32_t w[] = {m.param1};
      SendWords(r, w, 1);
      return;
    }
    case Payload::P1P2: {
      char tail[64] = "";
      if (*r.suffix != '\0') std::snprintf(tail, sizeof tail, r.suffix, m.param1, m.param2);
      Log(r, tail);
      const int32_t w[] = {m.param1, m.param2};
      SendWords(r, w, 2);
      return;
    }
    case Payload::SETTING:
    case Payload::WARNING: {
      // The value stored now, whatever the screen posted.
      const int32_t w[] = {r.payload == Payload::SETTING ? r.getter() : WarningSwitches()};
      LogValue(r, w[0]);
      SendWords(r, w, 1);
      return;
    }
    case Payload::DEBUG_MODE: {
      DEBUG_MODE mode;
      if (!TakeRecord(m, &mode)) return Missing(r);
      Log(r, "");
      SendRecord(r, mode);
      return;
    }
    case Payload::ZOOM: {
      CORMIRA_ZOOM z;
      if (!TakeRecord(m, &z)) return Missing(r);
      char tail[160];
      std::snprintf(tail, sizeof tail, "(step:%d,pip:%d,x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d)", z.zoomStep, z.pip, z.x,
                    z.y, z.sw, z.sh, z.dw, z.dh);
      Log(r, tail);
      SendRecord(r, z);
      return;
    }
    case Payload::CAPTURE: {
      CORMIRA_CAPTURE c;
      if (!TakeRecord(m, &c)) return Missing(r);
      // The bytes come from the poster and need not end in a zero; the %s below does.
      c.path[sizeof c.path - 1] = '\0';
      GuiDebug(r.level, "gui Ui msg : %s(%s)\n", r.name, c.path);
      SendRecord(r, c);
      return;
    }
    case Payload::REMOVE: {
      REMOVE_FILE_INFO f;
      // Stricter than the other records: a block with no size is refused here, where TakeRecord
      // alone would accept it as an all-zero record.
      if (m.param2 <= 0 || !TakeRecord(m, &f)) {
        GuiDebug(-1, "gui Ui msg : %s err\n", r.name);
        return;
      }
      f.path[sizeof f.path - 1] = '\0';
      GuiDebug(r.level, "gui Ui msg : %s:%s\n", r.name, f.path);
      // This sender picks the correx queue itself, so the row's queue column has no effect for
      // REMOVE.
      GuiRecordFileRemoveCommand(static_cast<int>(r.message), &f);
      return;
    }
    case Payload::PLAY: {
      CORMIRA_INFO info;
      if (!TakeRecord(m, &info)) return Missing(r);
      GuiDebug(r.level, "gui Ui msg : %s:%ld\n", r.name, static_cast<long>(m.param2));
      // Nothing is sent from here; the row's queue and message are not used for PLAY.
      GuiPlayStart(info);
      return;
    }
    case Payload::THUMB: {
      // Logged before the record is checked, so a THUMB request without one leaves two lines.
      Log(r, "");
      CORMIRA_INFO info;
      if (!TakeRecord(m, &info)) return Missing(r);
      SendRecord(r, info);
      return;
    }
  }
}

}  // namespace

int GuiCommand(int id) {
  GuiDebug(3, "GUI_MSG_TYPE_UI - %d\n", id);
  return Post(GUI_MSG_TYPE_UI, id, 0, 0, nullptr);
}

int GuiParamCommand(int id, int p) {
  GuiDebug(3, "GUI_MSG_TYPE_UI param - %d, %d\n", id, p);
  return Post(GUI_MSG_TYPE_UI, id, p, 0, nullptr);
}

int Gui2ParamCommand(int id, int p1, int p2) {
  GuiDebug(3, "GUI_MSG_TYPE_UI param - %d, %d, %d\n", id, p1, p2);
  return Post(GUI_MSG_TYPE_UI, id, p1, p2, nullptr);
}

int GuiPlayCommand(int id, CORMIRA_INFO info) {
  GuiDebug(3, "GUI_MSG_TYPE_UI play - %d\n", id);
  return PostBlock(id, &info, sizeof info);
}

int GuiZoomCommand(int id, CORMIRA_ZOOM zoom) {
  GuiDebug(3, "GUI_MSG_TYPE_UI play - %d\n", id);
  return PostBlock(id, &zoom, sizeof zoom);
}

int GuiPlayCaptureCommand(int id, CORMIRA_CAPTURE capture) {
  GuiDebug(3, "GUI_MSG_TYPE_UI play - %d\n", id);
  return PostBlock(id, &capture, sizeof capture);
}

int GuiFileRemoveCommand(int id, const REMOVE_FILE_INFO* file) {
  // The precision bounds the read to the path field, which may lack an ending zero. The file
  // pointer is dereferenced here and must not be null.
  GuiDebug(3, "GuiFileRemoveCommand : %.*s\n", static_cast<int>(sizeof file->path), file->path);
  return PostBlock(id, file, sizeof *file);
}

int GuiDebugModeParamCommand(int id, const DEBUG_MODE* mode) {
  GuiDebug(3, "GuiDebugModeParamCommand\n");
  return PostBlock(id, mode, sizeof *mode);
}

// Queued under the system type, which GuiThread does not ask for, so these messages pass it by.
int GuiSystemCommand(int id) {
  GuiDebug(3, "GUI_MSG_TYPE_SYSTEM - %d\n", id);
  return Post(GUI_MSG_TYPE_SYSTEM, id, 0, 0, nullptr);
}

void GuiRequestHandle(const SYSTEM_MESSAGE& msg) {
  const Request* r = GuiFindById(kRequests, msg.id);
  if (r == nullptr || r->kind == Kind::kEvent) {
    GuiDebug(-1, "gui Ui msg : Unknown msg - %ld\n", static_cast<long>(msg.id));
  } else if (r->kind == Kind::kRequest) {
    Handle(*r, msg);
  }
  // The one place a request's block is freed, reached for unknown and ignored ids as well. Handle
  // may therefore return early anywhere, but must not free or keep the payload, and the caller
  // must not touch it afterwards.
  bbMemFree(msg.payload);
}

std::atomic<int32_t>& GuiThreadRunFlag() { return g_run; }

void* GuiThread(void*) {
  GuiDebug(0, "run Gui Ui Thread\n");
  // The flag is read only between messages, so a request already taken is finished before the
  // thread stops.
  while (g_run.load() != 0) {
    SYSTEM_MESSAGE m;
    // Without a positive result m has not been filled and must not be handled.
    if (SystemMessageReceiveBlocked(&m, GUI_MSG_TYPE_UI) > 0) GuiRequestHandle(m);
  }
  GuiDebug(0, "stop Gui Ui Thread\n");
  return nullptr;
}
