// What /getfileinfo tells of a recording: the number of its video streams,
// read from the AVI header with every size checked against the file.
#pragma once
#include <string>

// Returns the number of video streams of the AVI file at hostPath, or -1
// when it is not a readable AVI file.
int NetAviVideoTracks(const std::string& hostPath);
