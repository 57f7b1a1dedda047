// Streaming control: thread "NetStreaming" takes queue 8000 (live start
// and stop from corvad, recorded-file start and track change from the
// recorder's own queue-4000 thread, recorded-file stop from corvad), turns
// each message into one streaming control call of the pipeline and posts
// the outcome (0 or -1) to the waiting HTTP request as 7009; a track change
// posts nothing.
//
// The app counts video channels from 1; the pipeline's live channel and
// the file's video stream count from 0.
#pragma once
#include <cstddef>
#include <cstdint>

#include "media/vrkbb.h"

// Hands a result to the waiting HTTP request (the media layer's 7009).
typedef void (*RECORD_NET_POST_FN)(int result);

// Creates thread "NetStreaming" over the pipeline once; a second call
// returns 0 and changes nothing. -1 when the thread cannot be created.
int RECORD_NET_StreamStart(VRKBB_HANDLE handle, RECORD_NET_POST_FN post);
// Ends the thread.
int RECORD_NET_StreamStop();

// Play lists of this process: recordings (board paths, each a card
// recording) streamed one after another. A handle is never 0; 0 means the
// list was refused. A stream request names a list by its handle, and a
// handle this process did not make is refused.
uint32_t RECORD_NET_VodListMake(const char* const* paths, int count);
void RECORD_NET_VodListFree(uint32_t handle);
// Entry index of the current play list, for the pipeline: a copy valid on
// the calling thread until its next call, or nullptr past the end.
const char* RECORD_NET_VodListCallback(int index);
