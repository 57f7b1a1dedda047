// Log modules of the recorder: the process layer prints "[RECORD] " lines at
// the level of BB_DEBUG_RECORD, the media and storage layer "[RECORD-VVR] "
// lines at the level of BB_DEBUG_RECORD_VVR.
#pragma once
#include "log/bb_log.h"

bb::LogModule& RecordLog();
bb::LogModule& VvrLog();

#define RECORD_LOG(level, ...) BB_LOG(RecordLog(), level, __VA_ARGS__)
#define VVR_LOG(level, ...) BB_LOG(VvrLog(), level, __VA_ARGS__)
