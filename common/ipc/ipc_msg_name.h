// Name lookup for inter-process message ids. Every receiver logs the
// messages it takes by name, so each queue keeps a table of id -> name,
// sorted by id and checked for order and duplicates when it is compiled.
#pragma once
#include <cstddef>
#include <cstdint>

struct IPC_MSG_NAME {
  uint32_t id;
  const char* name;
};

// True when the ids of the table strictly increase (sorted, no duplicates).
template <size_t N>
constexpr bool IpcMsgNamesSorted(const IPC_MSG_NAME (&table)[N]) {
  for (size_t i = 1; i < N; ++i) {
    if (table[i - 1].id >= table[i].id) return false;
  }
  return true;
}

// The name of id in table, or nullptr when the queue has no name for it
// (unknown ids, and the few ids that are used without a name).
template <size_t N>
constexpr const char* IpcMsgNameIn(const IPC_MSG_NAME (&table)[N], uint32_t id) {
  size_t lo = 0;
  size_t hi = N;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (table[mid].id == id) return table[mid].name;
    if (table[mid].id < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

// Helpers for the id lists: each queue header writes its ids once as
// X(name, value) and derives the enum and the name table from that list.
#define BB_IPC_ENUM_ENTRY(name, value) name = value,
#define BB_IPC_NAME_ENTRY(name, value) {value, #name},
