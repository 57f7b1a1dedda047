// Checks of what the phone app names: recordings (folder and file name
// keys) and stream targets.
#pragma once
#include <cstddef>

enum NET_CHECK {
  NET_CHECK_OK = 0,
  NET_CHECK_REFUSED = -1,
  NET_CHECK_MISSING = -2,
};

// A recording file name as the app may give it: letters, digits, '_' and
// '-', then ".avi" or ".jpg" (any case); nothing else (no folder part, no
// "..", no control character, no unfinished ".tmp" file), at most 95
// characters.
bool NetRecordingName(const char* name);

// A recording folder of a card that is mounted ("/mnt/mmc/INF",
// "/mnt/mmc1/EVENT", ...; trailing slashes are dropped) into out. Returns
// false for anything else, and for a folder of a card that is not mounted.
bool NetRecordingFolder(const char* folder, char* out, size_t outSize);

// The recording named by folder and name, as a board path "folder/name" in
// out. NET_CHECK_OK for a regular file; NET_CHECK_MISSING when the form is
// right but no such file exists; NET_CHECK_REFUSED for a folder or name of
// another form, or a folder or file that is a link or not regular.
int NetCheckRecording(const char* folder, const char* name, char* out, size_t outSize);

// A stream target: an IPv4 address this board may send to, a port of
// 1-65535 and a mount of an optional "/" and 1 to 14 letters, digits, '_'
// or '-'.
bool NetStreamTargetOk(const char* address, int port, const char* mount);
