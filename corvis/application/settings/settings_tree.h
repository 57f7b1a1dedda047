// The settings tree the settings screen walks: eight categories, the lists
// of each, and the choices of each list (setting key, value, text). The
// tables are data; the list and item pages of the window builders read
// them through the navigation record.
#pragma once
#include "builders/listsetting.h"

constexpr int kSettingCategories = 8;
constexpr int kSettingPage = 5;  // lists or items a page

// The list types.
enum : int {
  kListChoice = 1,
  kListTouchCalibration = 2,
  kListTime = 3,
  kListFormat = 4,
  kListFolders = 5,
  kListSystemInfo = 6,
  kListAdasLines = 7,
};

// The entry flags of a category.
enum : int { kEntryListPage = 0, kEntryFirstList = 1, kEntrySystemInfo = 6 };

// The main table.
const LISTSETTING_MAIN_ROW* SettingMainTable();
// The "Cutoff volt" list takes the 12-volt texts when voltageType is 12,
// the 24-volt ones otherwise (the values are the same).
void SettingTreeSelectVoltage(int voltageType);

// The navigation record the screen fills and the list and item pages read.
LISTSETTING_VARIABLE* GetListSettingVariable();
