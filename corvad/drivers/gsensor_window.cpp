/*
 * Looks for knocks in a ring of the last 100 raw samples by comparing each axis's spread with its
 * trigger. Push stores a sample, rescans the whole ring and moves the impact state; Restart makes
 * the ring fill again, and Clear resets that state too.
 */
#include "drivers/gsensor_window.h"

#include <cstring>

void GsensorWindow::Clear() {
  std::memset(m_window, 0, sizeof m_window);
  m_index = 0;
  m_filled = false;
  for (int a = 0; a < 3; ++a) m_gap[a] = m_min[a] = m_max[a] = 0;
  std::strcpy(m_tag, "Trig ---");
  m_state = 0;
  m_deadline = 0;
}

void GsensorWindow::Restart() {
  m_index = 0;
  m_filled = false;
}

GsensorWindow::Outcome GsensorWindow::Push(const ACC& sample, const int32_t trigger[3], int32_t eventEnable,
                                           int64_t nowSec) {
  if (m_index < kSize) {
    m_window[m_index++] = sample;
    if (!m_filled) return kFilling;
  } else {
    // The 101st sample wraps to slot 0 and sets m_filled; from here on each sample overwrites the
    // oldest.
    m_window[0] = sample;
    m_index = 1;
    m_filled = true;
  }

  for (int a = 0; a < 3; ++a) {
    m_min[a] = 512;
    m_max[a] = -512;
  }
  for (const ACC& s : m_window) {
    const int32_t v[3] = {s.x, s.y, s.z};
    for (int a = 0; a < 3; ++a) {
      if (v[a] < m_min[a]) m_min[a] = v[a];
      if (v[a] > m_max[a]) m_max[a] = v[a];
    }
  }
  bool any = false;
  bool hit[3];
  for (int a = 0; a < 3; ++a) {
    m_gap[a] = m_max[a] - m_min[a];
    hit[a] = m_gap[a] >= trigger[a];
    any = any || hit[a];
  }

  // Disarmed, the spreads are fresh but the state and deadline stay as they were.
  if (eventEnable <= 0) return kUnarmed;
  if (!any) {
    m_state = 0;
    return kQuiet;
  }
  std::strcpy(m_tag, "Trig ");
  m_tag[5] = hit[0] ? 'X' : '-';
  m_tag[6] = hit[1] ? 'Y' : '-';
  m_tag[7] = hit[2] ? 'Z' : '-';
  m_tag[8] = '\0';

  if (m_state == 0) {
    m_deadline = nowSec + kRepeatSeconds;
    m_state = 1;
    return kFirst;
  }
  // After an event at second 10 the deadline is 13: a hit at 12 cancels, one at 13 repeats.
  if (m_deadline > nowSec) return kCancel;
  m_deadline = nowSec + kRepeatSeconds;
  return kRepeat;
}
