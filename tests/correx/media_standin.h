// Recording stand-in for the recorder's media layer. It answers the calls
// of record_media.h as the recording pipeline would for the file life
// cycle: it asks the recorder for file names, keeps each file open for the
// configured duration (drive, event, park and manual durations of the
// record), and reports every file closed through the recorder's done path,
// also at every stop. It writes no recording: the files stay as the file
// manager created them (empty), unless a test asks for a size.
//
// Tests steer it through the controls below; the recorder itself does not
// know it is there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct Stats {
  int starts = 0;
  int stops = 0;
  int userData = 0;  // samples pushed into the recording
  int thumbDeletes = 0;
  std::vector<std::string> opened;  // temporary paths, in order
  std::vector<std::string> closed;  // final paths, in order
  int lastStartKind = 0;
  int lastStatus = 0;               // 1 drive, 2 event, 4 park, 8 manual, 16 ready
};

Stats GetStats();
void Reset();
// Bytes written into each file before it is closed.
void SetFileBytes(uint64_t bytes);
// The next event start (or every start) fails.
void FailEventStart(bool fail);
void FailStart(bool fail);
// The running event files end now (as when their duration is over).
void EndEventNow();
// A motion detection of value on channel (0-based), as the motion
// callback reports it.
void Motion(int channel, int value);
// Open files of the stand-in.
int OpenFiles();

}  // namespace standin
