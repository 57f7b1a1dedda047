// Tables sorted by id (the request table, the receive table): the order
// checked when they are compiled, an entry found by halving.
#pragma once
#include <cstddef>

// True when the ids of the entries strictly rise.
template <class Entry, size_t N>
constexpr bool GuiIdsRise(const Entry (&table)[N]) {
  for (size_t i = 1; i < N; ++i) {
    if (table[i - 1].id >= table[i].id) return false;
  }
  return true;
}

// The entry with that id, or nullptr.
template <class Entry, size_t N, class Id>
const Entry* GuiFindById(const Entry (&table)[N], Id id) {
  size_t lo = 0, hi = N;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (table[mid].id == id) return &table[mid];
    if (table[mid].id < id) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}
