// What the record operations share: the own record's fields under the
// context lock, the inbox copy taken over, the card sync before a stop is
// reported and the board's wall clock.
#pragma once
#include <ctime>

#include "record_context.h"
#include "records/correx_info.h"

// Runs f on the own record under the lock and returns what f returns.
template <typename F>
auto WithInfo(F f) -> decltype(f(RecordCtx().info)) {
  auto lock = RecordContextLock();
  return f(RecordCtx().info);
}

// The last command's record becomes the own record.
void RecordTakeInbox();

// Whether the park recording of info is time-lapse.
inline bool RecordParkIsTimelapse(const CORREX_INFO& info) { return info.timelapse.timelapsePark != 0; }

// Writes what the card holds to the card.
void RecordSyncCard();

// The board's wall clock in whole seconds.
time_t RecordWallSeconds();
