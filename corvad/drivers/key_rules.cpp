/*
 * Turns the levels of the keys into press reports, one sampling period at a time. Cycle walks the
 * slots in order, gets each reading from KeyReadings or the ADC value and hands it to PushButton,
 * Slide or ThreeStep, which append to the returned list. Between cycles a slot remembers its hold
 * time, its repeat time and m_long, the mark that its long report is already out. Times grow by
 * m_period per call, so Cycle must run once per period.
 */
#include "drivers/key_rules.h"

#include <algorithm>
#include <cstdio>

#include "drivers/driver_base.h"

namespace {

constexpr int kFormatKeyA = 8;
constexpr int kFormatKeyB = 16;

KeyReport Make(int slot, int message, int param, int dashes, bool disables, const char* fmt, int code) {
  KeyReport r{slot, message, param, {}, dashes, disables};
  std::snprintf(r.text, sizeof r.text, fmt, code);
  return r;
}

}  // namespace

KeyRules::KeyRules(const INPUT_KEY* keys, int count, int periodMs)
    : m_count(std::clamp(count, 0, KEY_MAX)), m_period(periodMs) {
  std::copy(keys, keys + m_count, m_keys);
}

void KeyRules::Reset() {
  for (int i = 0; i < KEY_MAX; ++i) Clear(i);
}

void KeyRules::Clear(int slot) {
  m_hold[slot] = 0;
  m_long[slot] = 0;
  m_repeat[slot] = 0;
}

int KeyRules::FirstSlotOf(int value) const {
  for (int i = 0; i < m_count; ++i) {
    if (m_keys[i].keyValue > 0 && m_keys[i].keyValue == value) return i;
  }
  return -1;
}

// Both levels are read afresh here, because the partner's slot may come later in the cycle.
// Without both codes in the table the press stays an ordinary long one.
bool KeyRules::FormatKeysHeld(KeyReadings& readings, int* slot8, int* slot16) {
  *slot8 = FirstSlotOf(kFormatKeyA);
  *slot16 = FirstSlotOf(kFormatKeyB);
  if (*slot8 < 0 || *slot16 < 0) return false;
  return readings.Button(*slot8) == m_keys[*slot8].keyActive && readings.Button(*slot16) == m_keys[*slot16].keyActive;
}

std::vector<KeyReport> KeyRules::Cycle(KeyReadings& readings, int adc, CDriverBase* trace) {
  std::vector<KeyReport> out;
  for (int slot = 0; slot < m_count; ++slot) {
    const INPUT_KEY& k = m_keys[slot];
    if (k.keyValue <= 0) continue;
    switch (k.keyType) {
      case KEY_TYPE_BUTTON:
      case KEY_TYPE_ADC: {
        bool adcKey = k.keyType == KEY_TYPE_ADC;
        int reading = adcKey ? adc : readings.Button(slot);
        if (trace != nullptr) trace->DrvDebug(4, "Button Value - %d, Interval - %d\n", reading, m_hold[slot]);
        bool pressed = adcKey ? k.keyAdcMin <= reading && reading <= k.keyAdcMax : reading == k.keyActive;
        PushButton(slot, pressed, readings, &out);
        break;
      }
      case KEY_TYPE_SLIDE: {
        int reading = readings.Button(slot);
        if (trace != nullptr) trace->DrvDebug(4, "Slide Value:%d, Interval:%d\n", reading, m_hold[slot]);
        Slide(slot, reading, &out);
        break;
      }
      case KEY_TYPE_3STEP: {
        int reading = readings.ThreeStep(slot);
        if (trace != nullptr) trace->DrvDebug(4, "3Step Value:%d, Interval:%d\n", reading, m_hold[slot]);
        ThreeStep(slot, reading, &out);
        break;
      }
      default:
        break;
    }
  }
  return out;
}

void KeyRules::PushButton(int slot, bool pressed, KeyReadings& readings, std::vector<KeyReport>* out) {
  const INPUT_KEY& k = m_keys[slot];
  const int code = k.keyValue;
  if (pressed) {
    // The hold time is compared before the period is added.
    if (m_hold[slot] < kLongMs) {
      // The sample that brings the hold time to kLongMs reports nothing; the long press comes with
      // the next pressed one.
      m_hold[slot] += m_period;
      return;
    }
    if (k.keyRepeat <= 0) {
      if (m_long[slot] != 0) return;
      int a = -1, b = -1;
      if ((code == kFormatKeyA || code == kFormatKeyB) && FormatKeysHeld(readings, &a, &b)) {
        // Marking both slots keeps the partner, unless it repeats, from sending its own long
        // report as well.
        m_long[a] = m_long[b] = 1;
        m_repeat[a] = m_repeat[b] = 0;
        out->push_back(
            Make(slot, KEY_MSG_UP, KEY_KIND_LONG | KEY_CODE_FORMAT, 28, false, "Long Key(SD Format Key Pushed)", 0));
        return;
      }
      m_long[slot] = 1;
      m_repeat[slot] = 0;
      out->push_back(Make(slot, KEY_MSG_UP, code | KEY_KIND_LONG, 28, true, "Long Key(%x, Pushed)", code));
      return;
    }
    if (m_long[slot] == 0) {
      m_long[slot] = 1;
      m_repeat[slot] = 0;
      out->push_back(Make(slot, KEY_MSG_DOWN, code | KEY_KIND_LONG, 35, true, "Long Key(%x, Pushed Repeat)", code));
    } else if (m_repeat[slot] >= kRepeatMs) {
      // The cycle that reports adds no time, so repeats lie at least one period more than
      // kRepeatMs apart.
      m_repeat[slot] = 0;
      out->push_back(Make(slot, KEY_MSG_DOWN, code | KEY_KIND_REPEAT, 22, true, "Repeat Key(%x)", code));
    } else {
      m_repeat[slot] += m_period;
    }
    return;
  }
  // One pressed sample at a 100 ms period already gives 100, enough for a short press.
  if (m_hold[slot] >= 100 && m_hold[slot] < kLongMs) {
    out->push_back(Make(slot, KEY_MSG_UP, code | KEY_KIND_SHORT, 25, true, "Short Key(%x, Up)", code));
  } else if (m_hold[slot] >= kLongMs) {
    // A repeating key announces its release after a long report. A key without repeat whose long
    // report went out while held stays silent, and one let go just as the hold time reached
    // kLongMs gets that report now.
    if (k.keyRepeat > 0 && m_long[slot] != 0) {
      out->push_back(
          Make(slot, KEY_MSG_UP, code | KEY_KIND_REPEAT_RELEASE, 35, true, "Repeat Long Key Release(%x)", code));
    } else if (m_long[slot] == 0) {
      out->push_back(Make(slot, KEY_MSG_UP, code | KEY_KIND_LONG, 24, true, "Long Key(%x, Up)", code));
    }
  }
  Clear(slot);
}

void KeyRules::Slide(int slot, int reading, std::vector<KeyReport>* out) {
  const INPUT_KEY& k = m_keys[slot];
  if (reading != k.keyActive) {
    Clear(slot);
    return;
  }
  // One report for each stay in the active position, from its first sample on; leaving the
  // position clears the mark.
  if (m_long[slot] != 0) return;
  m_repeat[slot] = 0;
  m_long[slot] = 1;
  out->push_back(Make(slot, KEY_MSG_UP, k.keyValue | KEY_KIND_LONG, 21, true, "Slide Off(%x)", k.keyValue));
}

// The keyActive position reports keyValue at once, the other of 0 and 1 reports nothing and clears
// m_long, and the third, -1, reports keyValue2 after the hold time. Both reports share m_long, so
// a reading in the silent position must come between them.
void KeyRules::ThreeStep(int slot, int reading, std::vector<KeyReport>* out) {
  const INPUT_KEY& k = m_keys[slot];
  if (reading == k.keyActive) {
    if (m_long[slot] != 0) return;
    m_repeat[slot] = 0;
    m_long[slot] = 1;
    out->push_back(Make(slot, KEY_MSG_UP, k.keyValue | KEY_KIND_LONG, 21, true, "Slide Off(%x)", k.keyValue));
    return;
  }
  if (reading == 0 || reading == 1) {
    // The hold time is kept: after its first second in the third position
    // the switch reports that position at once on each later entry.
    m_long[slot] = 0;
    m_repeat[slot] = 0;
    return;
  }
  if (m_hold[slot] < kThirdPositionMs) {
    m_hold[slot] += m_period;
  } else if (m_long[slot] == 0) {
    m_long[slot] = 1;
    out->push_back(Make(slot, KEY_MSG_UP, k.keyValue2 | KEY_KIND_LONG, 21, false, "Slide Off(%x)", k.keyValue2));
  }
}
