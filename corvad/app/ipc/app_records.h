// Records that stay inside corvad, and the three records that the state
// machine shares with the interface thread, each beside the lock that
// guards it: corvad's status CORVAD_INFO, its copy of the recording
// configuration CORREX_INFO, and the stored stream description.
//
// A single field is one aligned word, written by one thread and read by
// others without the lock. Whoever changes more than one field at a time
// (the status refresh, a record's reset at a run's start, a recorder
// report's whole copy) holds the record's lock while it writes, and
// whoever reads the record whole (an answer, a relayed record, a recorder
// command) takes a snapshot under it, so that nothing mixes two updates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "records/correx_info.h"
#include "records/corvad_info.h"
#include "records/network.h"
#include "drivers/gps_nmea.h"

// GPS_GPRMC, the parsed RMC sentence the GPS driver hands over.

// corvad's status record, rebuilt every second by AppInfoUpdate.
CORVAD_INFO* GetBlackBoxAppInfo();
std::mutex& AppInfoMutex();

// corvad's copy of the recording configuration, sent whole with every
// recorder command and overwritten by the recorder's reports.
CORREX_INFO* AppGetRecordInfo();
std::mutex& AppRecordInfoMutex();

// The stored stream description (written by the interface thread).
NETWORK_STREAM_INFO* AppGetStreamInfo();
std::mutex& AppStreamInfoMutex();

// Copies of the whole records, each taken under its lock.
CORVAD_INFO AppInfoSnapshot();
CORREX_INFO AppRecordInfoSnapshot();
NETWORK_STREAM_INFO AppStreamInfoSnapshot();
