// Every handler of RecordThread, declared from the id list: one function
// per handler (ids that share a handler share the function). Each is
// defined beside the record operation it drives. A handler returns false
// when RecordThread is to end.
#pragma once
#include "ipc/ipc.h"

#define RECORD_UI(id, NAME, Handler) bool Handler(const SYSTEM_MESSAGE& msg);
#define RECORD_UI_LOG(id, NAME)
#define RECORD_UI_UNKNOWN(id, NAME)
#include "record/record_thread_ids.def"
#undef RECORD_UI
#undef RECORD_UI_LOG
#undef RECORD_UI_UNKNOWN
