// The settings table as data, and the store's row-level operations that
// the named getters and setters are written over. Internal to bb_settings
// and its tests.
#pragma once
#include <cstddef>
#include <string>

namespace bb::settings {

enum Row : int {
#define SETTING(row, id, def, lo, hi, net) row,
#define SETTING_TEXT(row, def, longest)
#include "settings/settings_table.def"
#undef SETTING
#undef SETTING_TEXT
  kRowCount
};

enum TextRow : int {
#define SETTING(row, id, def, lo, hi, net)
#define SETTING_TEXT(row, def, longest) row,
#include "settings/settings_table.def"
#undef SETTING
#undef SETTING_TEXT
  kTextCount
};

struct SettingDef {
  const char* name;
  int id;
  int def;
  int min;
  int max;
  const char* remote;  // field of the phone's settings record, or nullptr
};

struct TextDef {
  const char* name;
  const char* def;
  size_t longest;
};

extern const SettingDef kSettings[kRowCount];
extern const TextDef kTexts[kTextCount];

// Row of a setting number, or -1.
int RowOfId(int id);
// Row of a setting name, or -1.
int RowOfName(const std::string& name);
int TextRowOfName(const std::string& name);
bool InRange(Row row, int value);

// Current value of a row.
int Value(Row row);
// Stores value when it lies in the row's range: 0, else SETTING_ERROR_RANGE.
int SetValue(Row row, int value);
// Stores the text when it is at most the row's longest; 0 or SETTING_ERROR_RANGE.
int SetText(TextRow row, const std::string& text);
std::string Text(TextRow row);

}  // namespace bb::settings
