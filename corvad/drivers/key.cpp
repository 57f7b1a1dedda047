/*
 * Samples the configured keys on a thread and posts what the key rules report to the state
 * machine. Each period Step reads the ADC if a key needs it, lets KeyRules::Cycle call back
 * through Button and ThreeStep for the line levels, and passes the results to Report. The
 * constructor copies the table and starts the thread through Init, but Step samples only while
 * m_enable is set. CreateKeyDriver builds the driver, enables it and registers it in keyDrv.
 */
#include "drivers/key.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "drivers/device_drv.h"
#include "drivers/drv_post.h"

namespace {

constexpr int kPeriodMs = 100;
constexpr int kSelectTries = 10;

const char kDashes[] = "-----------------------------------";  // 35, the longest rule

int UsableCount(int count) { return std::clamp(count, 0, KEY_MAX); }

}  // namespace

CKey::CKey(int id, const char* name, CMicom*, int count, const INPUT_KEY* table)
    : CThreadDriver(id, name, "BB_DEBUG_KEY"),
      m_count(UsableCount(count)),
      m_rules(table, UsableCount(count), kPeriodMs) {
  if (count > KEY_MAX) DrvDebug(-1, "Key Overflow. Set Default Max:%d\n", KEY_MAX);
  for (int i = 0; i < m_count; ++i) {
    m_keys[i] = table[i];
    const INPUT_KEY& k = m_keys[i];
    DrvDebug(0,
             "%dth key. keyValue:%x, keyType:%x, keyGpio:%x, keyActive:%x, keyRepeat:%x, keyMicom:%x, keyDisable:%x\n",
             i, k.keyValue, k.keyType, k.keyGpio, k.keyActive, k.keyRepeat, k.keyMicom, k.keyDisable);
  }
  DrvDebug(0, "%s, ID:%d, Dbg:%d, Max:%d\n", m_name, m_id, m_debugLevel, m_count);
  // Init starts the thread, so it comes last, once the keys and rules the thread reads are in
  // place.
  Init();
}

CKey::~CKey() {
  Destroying();
  for (int i = 0; i < m_count; ++i) {
    bbGpioDeinit(m_input[i]);
    bbGpioDeinit(m_select[i]);
    m_input[i] = m_select[i] = nullptr;
  }
}

void CKey::Init() {
  if (m_count < 1) {
    DrvDebug(0, "Key Drv Disable. Max:%d\n", m_count);
    return;
  }
  for (int i = 0; i < m_count; ++i) {
    const INPUT_KEY& k = m_keys[i];
    if (k.keyType == KEY_TYPE_ADC) m_adc = true;
    // A microcontroller key gets no line; its m_input stays null, which the status methods answer
    // with the released level.
    if (k.keyValue > 0 && k.keyMicom == 0) {
      m_input[i] = bbGpioInit(k.keyGpio);
      bbGpioDirection(m_input[i], 0);
    }
    if (k.keyType == KEY_TYPE_3STEP) {
      m_select[i] = bbGpioInit(k.keyGpio2);
      // High is the select line's resting level, to which Get3StepHWKeyStatus returns it after a
      // reading; it is set on both sides of the switch to output.
      bbGpioSetValue(m_select[i], 1);
      bbGpioDirection(m_select[i], 1);
      bbGpioSetValue(m_select[i], 1);
    }
  }
  m_period = kPeriodMs;
  StartThread();
}

void CKey::Enable() {
  if (m_run.load() == 0) {
    DrvDebug(-1, "thread enable error - already destroy\n");
  } else if (m_count > 0) {
    m_enable = 1;
    DrvDebug(0, "thread enable(%d)\n", m_count);
  } else {
    DrvDebug(-1, "thread enable error\n");
  }
}

int CKey::GetHWKeyStatus(int index) {
  if (index < 0 || index >= m_count) return -1;
  // No power microcontroller on this board: its keys read released.
  if (m_keys[index].keyMicom > 0 || m_input[index] == nullptr) return Released(index);
  int level = bbGpioGetValue(m_input[index]);
  // A failed read counts as released, so it does not look like a press: with keyActive 0 it gives
  // 1.
  return level < 0 ? Released(index) : level;
}

// A high input is position 0. With a low input the select line is pulled low too: if the input
// still reads low the switch is in position 1, otherwise in the third, -1. A select line that does
// not read back low in ten tries leaves the answer at 1.
int CKey::Get3StepHWKeyStatus(int index) {
  if (index < 0 || index >= m_count) return -1;
  if (m_input[index] == nullptr) return Released(index);
  bbGpioLine* select = m_select[index];
  int result;
  if (bbGpioGetValue(m_input[index]) != 0) {
    result = 0;
  } else {
    result = 1;
    for (int attempt = 0; attempt < kSelectTries; ++attempt) {
      bbGpioSetValue(select, 0);
      if (bbGpioGetValue(select) == 0) {
        result = bbGpioGetValue(m_input[index]) == 0 ? 1 : -1;
        break;
      }
      DrvDebug(-1, "Get3StepHWKeyStatus. retry:%d\n", attempt);
    }
  }
  bbGpioSetValue(select, 1);
  return result;
}

int CKey::GetIndexByKeyValue(int value) {
  for (int i = 0; i < KEY_MAX; ++i) {
    if (m_keys[i].keyValue > 0 && m_keys[i].keyValue == value) return i;
  }
  return -1;
}

int CKey::GetV5ADCValue(const char* path) {
  std::string text;
  if (path == nullptr || bb::board::ReadNode(path, &text) != 0 || text.empty()) return 0;
  text = text.substr(0, std::min(text.find('\n'), size_t{127}));
  return std::atoi(text.c_str());
}

void CKey::Report(const KeyReport& r) {
  int n = std::clamp(r.dashes, 0, static_cast<int>(sizeof kDashes) - 1);
  DrvDebug(-1, DRV_RED "%.*s\n" DRV_END, n, kDashes);
  DrvDebug(-1, DRV_RED "[EVENT] %s\n" DRV_END, r.text);
  DrvDebug(-1, DRV_RED "%.*s\n" DRV_END "\n", n, kDashes);
  DrvPostUi(r.message, r.param);
  // Step then skips sampling until the driver is enabled again, but the reports left from this
  // cycle are still posted.
  if (r.disables && m_keys[r.slot].keyDisable > 0) Disable();
}

void CKey::Begin() {
  DrvDebug(0, "start Thread\n");
  m_rules.Reset();
}

void CKey::Step() {
  // Disabled, the keys are not sampled and keep their state.
  if (m_enable.load() == 0 || m_count == 0) return;
  int adc = m_adc ? GetV5ADCValue(kAdcNode) : 0;
  for (const KeyReport& r : m_rules.Cycle(*this, adc, this)) Report(r);
}

void CKey::Thread() {
  Begin();
  while (m_run.load() != 0) {
    // The wait comes first, so the first sampling is one period after Begin; a 0 from Sleep ends
    // the thread.
    if (Sleep(m_period) == 0) break;
    Step();
  }
  DrvDebug(2, "end Thread\n");
}

std::shared_ptr<CDriverBase> CreateKeyDriver() {
  // The board's keys: event (2), microphone (8) and Wi-Fi (16), pressed at
  // level 0, without a select line.
  INPUT_KEY table[KEY_MAX] = {};
  const int codes[] = {2, 8, 16};
  const int lines[] = {200, 199, 201};
  for (int i = 0; i < 3; ++i) {
    table[i].keyValue = codes[i];
    table[i].keyGpio = lines[i];
    table[i].keyGpio2 = -1;
  }
  auto d = std::make_shared<CKey>(4, "Key Driver", nullptr, 3, table);
  d->Enable();
  keyDrv.Set(d);
  return d;
}
