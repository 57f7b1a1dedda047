// Helpers shared by the interface thread's handlers: reading the data area
// of a received message and sending an answer to the HTTP thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ipc/ipc_message.h"

// The i-th 32-bit word of the data area. The receiver zeroes every byte past
// the message's length, so a missing word reads 0.
inline int32_t AppIpcWord(const IPC_MESSAGE& m, size_t i) {
  int32_t v = 0;
  if ((i + 1) * 4 <= IPC_MESSAGE_DATA_SIZE) std::memcpy(&v, m.data + i * 4, 4);
  return v;
}

// A text field of N bytes as a string, ending at its first zero or at N.
template <size_t N>
std::string AppIpcFieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Cuts a text field to N - 1 characters so that it is always terminated,
// and zeroes what follows its end.
template <size_t N>
void AppIpcTerminateField(char (&field)[N]) {
  size_t n = strnlen(field, N - 1);
  std::memset(field + n, 0, N - n);
}

// Copies a text into a field of N bytes: at most N - 1 characters, the rest
// zero.
template <size_t N>
void AppIpcSetField(char (&field)[N], const std::string& text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), n);
}

// Answers the HTTP thread on queue 7000 (length 0 and no data when record
// is null).
int AppIpcAnswer(int id, const void* record, size_t size);

// The name of a queue-1000 id for the log, "?" when it has none.
const char* AppIpcName(uint32_t id);
