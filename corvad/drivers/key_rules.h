// The keys' rule: one sampling cycle over the readings of every configured
// key, with the hold time, long and repeat state each key keeps between
// cycles, turned into the key reports the driver posts.
//
// A push button counts its hold time before adding the period, so a key
// held from one sample on is long on its sixteenth pressed sample (the hold
// time then stands at 1500 ms), and a release at exactly 1500 ms is a long
// press released. Keys 8 and 16 held together at that moment are the
// format combination (code 0x20), which neither reports as its own long
// press.
#pragma once
#include <cstdint>
#include <vector>

class CDriverBase;

// One configured key (eleven 32-bit words, as the start-up table holds
// them).
struct INPUT_KEY {
  int32_t keyValue;    // code in the reports; 0 or less: an empty slot
  int32_t keyGpio;     // input line
  int32_t keyValue2;   // code of a three-position switch's third position
  int32_t keyGpio2;    // select output of a three-position switch; -1 none
  int32_t keyType;     // KEY_TYPE_*
  int32_t keyActive;   // the reading that means pressed or active
  int32_t keyRepeat;   // above 0: key-down and auto-repeat while held
  int32_t keyMicom;    // above 0: read from the power microcontroller
  int32_t keyDisable;  // above 0: the driver disables itself after a report
  int32_t keyAdcMin;   // pressed window of an ADC button, inclusive
  int32_t keyAdcMax;
};
static_assert(sizeof(INPUT_KEY) == 44, "INPUT_KEY is eleven words");

constexpr int KEY_MAX = 10;

constexpr int KEY_TYPE_BUTTON = 0;
constexpr int KEY_TYPE_SLIDE = 1;
constexpr int KEY_TYPE_3STEP = 2;
constexpr int KEY_TYPE_ADC = 3;

// Messages and the kind bit of their parameter.
constexpr int KEY_MSG_DOWN = 221;  // APP_MSG_ID_UI_KEY_DOWN
constexpr int KEY_MSG_UP = 222;    // APP_MSG_ID_UI_KEY_UP
constexpr int KEY_KIND_SHORT = 0x1000000;
constexpr int KEY_KIND_LONG = 0x2000000;
constexpr int KEY_KIND_REPEAT = 0x4000000;
constexpr int KEY_KIND_REPEAT_RELEASE = 0x8000000;
constexpr int KEY_CODE_FORMAT = 0x20;

struct KeyReport {
  int slot;
  int message;    // KEY_MSG_DOWN or KEY_MSG_UP
  int param;      // key code | kind
  char text[40];  // the event's name ("Short Key(2, Up)")
  int dashes;     // length of the rule lines around it in the log
  bool disables;  // the key's keyDisable applies to this report
};

// The readings of one cycle.
class KeyReadings {
 public:
  // A GPIO or microcontroller key's level.
  virtual int Button(int slot) = 0;
  // A three-position switch: 0, 1, or -1 in its third position.
  virtual int ThreeStep(int slot) = 0;

 protected:
  ~KeyReadings() = default;
};

class KeyRules {
 public:
  static constexpr int kLongMs = 1500;
  static constexpr int kRepeatMs = 500;
  static constexpr int kThirdPositionMs = 1000;

  // keys: count entries (1 to KEY_MAX).
  KeyRules(const INPUT_KEY* keys, int count, int periodMs);

  // Every key's state back to zero (the thread's start).
  void Reset();
  // One cycle: every slot visited in order; adc is the cycle's ADC
  // reading. trace, when set, takes the level-4 lines.
  std::vector<KeyReport> Cycle(KeyReadings& readings, int adc, CDriverBase* trace = nullptr);

  int Hold(int slot) const { return m_hold[slot]; }

 private:
  void PushButton(int slot, bool pressed, KeyReadings& readings, std::vector<KeyReport>* out);
  void Slide(int slot, int reading, std::vector<KeyReport>* out);
  void ThreeStep(int slot, int reading, std::vector<KeyReport>* out);
  // Both keys of the format combination exist and read pressed.
  bool FormatKeysHeld(KeyReadings& readings, int* slot8, int* slot16);
  int FirstSlotOf(int value) const;
  void Clear(int slot);

  INPUT_KEY m_keys[KEY_MAX] = {};
  int m_count;
  int m_period;
  int32_t m_hold[KEY_MAX] = {};
  int32_t m_long[KEY_MAX] = {};
  int32_t m_repeat[KEY_MAX] = {};
};
