// The records the interface thread shares with the state machine, read and
// written whole under their locks, so an answer or a relayed record never
// mixes two updates.
//
// CORREX_INFO and the stored stream description have their locks in
// app_records.h. CORVAD_INFO gets its lock here: every writer that changes
// more than one field at a time (the status refresh, the record's reset at
// a run's start) holds AppInfoMutex while it writes.
#pragma once
#include <mutex>

#include "records/correx_info.h"
#include "records/corvad_info.h"
#include "records/network.h"

std::mutex& AppInfoMutex();

// Copies of the whole records, each taken under its lock.
CORVAD_INFO AppIpcInfoSnapshot();
CORREX_INFO AppIpcRecordSnapshot();
NETWORK_STREAM_INFO AppIpcStreamSnapshot();
