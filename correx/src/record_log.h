// Log modules of the recorder: the process layer prints "[RECORD] " lines at
// the level of BB_DEBUG_RECORD, the media and storage layer "[RECORD-VVR] "
// lines at the level of BB_DEBUG_RECORD_VVR.
#pragma once
#include "log/bb_log.h"

namespace correx {

bb::LogModule& RecordLog();
bb::LogModule& VvrLog();

}  // namespace correx

#define RECORD_LOG(level, ...) BB_LOG(correx::RecordLog(), level, __VA_ARGS__)
#define VVR_LOG(level, ...) BB_LOG(correx::VvrLog(), level, __VA_ARGS__)
