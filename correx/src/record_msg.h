// In-process messages of the recorder: type 200 for RecordThread, type 100
// for the main thread. They never leave the process.
#pragma once
#include <cstdint>

constexpr int32_t RECORD_MSG_TYPE_SYSTEM = 100;
constexpr int32_t RECORD_MSG_TYPE_RECORD = 200;
// Key of the in-process queue.
constexpr int RECORD_SYSTEM_MESSAGE_KEY = 67896789;

// Main thread.
constexpr int32_t RECORD_MSG_ID_SYSTEM_EXIT = 101;

// RecordThread: ids 201 to 261. The list is record/record_thread_ids.def;
// the enum, the handlers and the dispatch table come from it.
constexpr int32_t RECORD_MSG_ID_FIRST = 201;
constexpr int32_t RECORD_MSG_ID_LAST = 261;

#define RECORD_UI(id, NAME, Handler) NAME = id,
#define RECORD_UI_LOG(id, NAME) NAME = id,
#define RECORD_UI_UNKNOWN(id, NAME) NAME = id,
enum RECORD_MSG_ID : int32_t {
#include "record/record_thread_ids.def"
};
#undef RECORD_UI
#undef RECORD_UI_LOG
#undef RECORD_UI_UNKNOWN

// Ends the receiving thread (queue 4000 and RecordThread alike).
constexpr int32_t RECORD_MSG_ID_EXIT = -1;

// "RECORD_MSG_ID_CORREX_ENCODING_START" for 201; nullptr for an id without
// a name.
const char* RecordMsgName(int32_t id);
