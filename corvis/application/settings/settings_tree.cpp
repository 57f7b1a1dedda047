/*
 * Holds the settings tree as linked static tables: the main table points to the lists of each
 * category, and each list points to its choices. Rows carry their own position, type, count and
 * text number, so a walker needs no knowledge of a particular setting. Only two things change at
 * run time: the items of the cutoff voltage list, switched by the supply's voltage, and the
 * navigation record, of which there is a single instance shared by its users. Neither is guarded
 * by a lock.
 */
#include "settings/settings_tree.h"

#include <cstddef>

namespace {

using Item = LISTSETTING_ITEM_ROW;
using List = LISTSETTING_LIST_ROW;

// Takes the array by reference, so the count follows the table when a row is added, and passing a
// plain pointer does not compile.
template <size_t N>
constexpr int Count(const Item (&)[N]) {
  return static_cast<int>(N);
}

// ---- Recording ----
constexpr Item kDefinition[] = {{0, 0, 89}, {0, 1, 90}, {0, 2, 91}};
// Must keep as many rows as the 24-volt table below: switching the voltage replaces the items
// pointer but leaves the list's count at the value taken from this table.
constexpr Item kCutoffVolt12[] = {{1, 0, 92}, {1, 1, 93}, {1, 2, 94}, {1, 3, 95}};
constexpr Item kCutoffVolt24[] = {{1, 0, 96}, {1, 1, 97}, {1, 2, 98}, {1, 3, 99}};
constexpr Item kCutoffTime[] = {{2, 0, 100}, {2, 1, 101}, {2, 2, 102}, {2, 3, 103}, {2, 4, 104}};
// Key 4 here and key 3 for the next table, while their lists stand at positions 3 and 4: a list's
// position says nothing about its setting key.
constexpr Item kWinterMode[] = {{4, 0, 175}, {4, 1, 176}};
constexpr Item kAutoPark[] = {{3, 0, 105}, {3, 1, 106}};
constexpr Item kParkRearCam[] = {{6, 0, 187}, {6, 1, 188}};
constexpr Item kNightVision[] = {{20, 0, 199}, {20, 1, 200}};
// Not const: the cutoff list's items follow the supply's voltage.
List g_record[] = {
    {0, kListChoice, Count(kDefinition), 38, kDefinition},
    {1, kListChoice, Count(kCutoffVolt12), 39, kCutoffVolt12},
    {2, kListChoice, Count(kCutoffTime), 40, kCutoffTime},
    {3, kListChoice, Count(kWinterMode), 69, kWinterMode},
    {4, kListChoice, Count(kAutoPark), 41, kAutoPark},
    {5, kListChoice, Count(kParkRearCam), 77, kParkRearCam},
    {6, kListChoice, Count(kNightVision), 88, kNightVision},
};

// ---- Event ----
constexpr Item kSenseDrive[] = {{37, 0, 107}, {37, 1, 108}, {37, 2, 109}, {37, 3, 110}};
constexpr Item kSensePark[] = {{38, 0, 111}, {38, 1, 112}, {38, 2, 113}, {38, 3, 114}};
constexpr Item kFrontMotion[] = {{39, 0, 115}, {39, 1, 116}, {39, 2, 117}, {39, 3, 118}};
// Uses the same four texts as the front table under its own key, so a text number alone does not
// identify a setting.
constexpr Item kRearMotion[] = {{40, 0, 115}, {40, 1, 116}, {40, 2, 117}, {40, 3, 118}};
constexpr Item kParkType[] = {{41, 0, 157}, {41, 1, 158}};
constexpr Item kEventNotice[] = {{42, 0, 182}, {42, 1, 183}};
// Six lists at five a page: the last one stands alone on a second page.
constexpr List kEvent[] = {
    {0, kListChoice, Count(kSenseDrive), 42, kSenseDrive},    {1, kListChoice, Count(kSensePark), 43, kSensePark},
    {2, kListChoice, Count(kFrontMotion), 68, kFrontMotion},  {3, kListChoice, Count(kRearMotion), 67, kRearMotion},
    {4, kListChoice, Count(kParkType), 61, kParkType},        {5, kListChoice, Count(kEventNotice), 73, kEventNotice},
};

// ---- Audio ----
constexpr Item kAudioRecord[] = {{119, 0, 140}, {119, 1, 141}};
constexpr Item kAudioGuide[] = {{120, 0, 142}, {120, 1, 143}};
constexpr Item kSpeaker[] = {{121, 0, 144}, {121, 1, 145}, {121, 2, 146}};
constexpr Item kMic[] = {{122, 0, 189}, {122, 1, 190}, {122, 2, 191}};
constexpr List kSound[] = {
    {0, kListChoice, Count(kAudioRecord), 50, kAudioRecord},
    {1, kListChoice, Count(kAudioGuide), 51, kAudioGuide},
    {2, kListChoice, Count(kSpeaker), 52, kSpeaker},
    {3, kListChoice, Count(kMic), 78, kMic},
};

// ---- Screen ----
constexpr Item kBrightness[] = {{93, 0, 127}, {93, 1, 128}, {93, 2, 129}};
constexpr Item kOffInterval[] = {{94, 0, 130}, {94, 1, 131}, {94, 2, 132}, {94, 3, 133}};
constexpr Item kSaver[] = {{100, 0, 169}, {100, 1, 170}};
constexpr Item kRearLocation[] = {{95, 0, 149}, {95, 1, 150}, {95, 2, 151}, {95, 3, 152}};
// This table and the next differ only in the key, 97 against 98; the values and texts are shared.
constexpr Item kLedDrive[] = {{97, 0, 134}, {97, 1, 135}, {97, 2, 136}};
constexpr Item kLedPark[] = {{98, 0, 134}, {98, 1, 135}, {98, 2, 136}};
constexpr List kDisplay[] = {
    {0, kListChoice, Count(kBrightness), 45, kBrightness},
    {1, kListChoice, Count(kOffInterval), 46, kOffInterval},
    {2, kListChoice, Count(kSaver), 70, kSaver},
    {3, kListChoice, Count(kRearLocation), 59, kRearLocation},
    {4, kListChoice, Count(kLedDrive), 75, kLedDrive},
    {5, kListChoice, Count(kLedPark), 76, kLedPark},
    {6, kListTouchCalibration, 0, 47, nullptr},
};

// ---- Memory ----
constexpr Item kAllocation[] = {{115, 0, 172}, {115, 1, 173}, {115, 2, 174}};
// The folders to empty: the position names the folder, not the value.
constexpr Item kFolders[] = {{-1, 0, 177}, {-1, 0, 178}, {-1, 0, 179}, {-1, 0, 180}};
// Only the first list stores a choice. The other two are told apart by their list type, and the
// format entry has no items at all, hence the count of 0 with a null pointer.
constexpr List kMemory[] = {
    {0, kListChoice, Count(kAllocation), 72, kAllocation},
    {1, kListFolders, Count(kFolders), 71, kFolders},
    {2, kListFormat, 0, 24, nullptr},
};

// ---- Time ----
constexpr Item kTimeSync[] = {{129, 0, 147}, {129, 1, 148}};
// 39 zones, labelled by their offset from UTC.
constexpr Item kZones[] = {
    {130, 0, 0},  {130, 1, 0},  {130, 2, 0},  {130, 3, 0},  {130, 4, 0},  {130, 5, 0},  {130, 6, 0},  {130, 7, 0},
    {130, 8, 0},  {130, 9, 0},  {130, 10, 0}, {130, 11, 0}, {130, 12, 0}, {130, 13, 0}, {130, 14, 0}, {130, 15, 0},
    {130, 16, 0}, {130, 17, 0}, {130, 18, 0}, {130, 19, 0}, {130, 20, 0}, {130, 21, 0}, {130, 22, 0}, {130, 23, 0},
    {130, 24, 0}, {130, 25, 0}, {130, 26, 0}, {130, 27, 0}, {130, 28, 0}, {130, 29, 0}, {130, 30, 0}, {130, 31, 0},
    {130, 32, 0}, {130, 33, 0}, {130, 34, 0}, {130, 35, 0}, {130, 36, 0}, {130, 37, 0}, {130, 38, 0},
};
// Catches a zone row lost or added by mistake at compile time. At five a page the 39 rows fill
// seven pages and leave four on the eighth.
static_assert(sizeof kZones / sizeof kZones[0] == 39);
constexpr List kTime[] = {
    {0, kListChoice, Count(kTimeSync), 53, kTimeSync},
    {1, kListChoice, Count(kZones), 54, kZones},
    {2, kListTime, 0, 55, nullptr},
};

// ---- ADAS ----
constexpr Item kLdws[] = {{60, 0, 121}, {60, 1, 120}};
constexpr Item kLdwsSense[] = {{63, 0, 196}, {63, 1, 197}, {63, 2, 198}};
constexpr Item kStopGo[] = {{61, 0, 125}, {61, 1, 124}};
// The calibration returns to position 3 of this table by number, so a row inserted before the last
// one has to be matched in AdasDone.
constexpr List kWarning[] = {
    {0, kListChoice, Count(kLdws), 82, kLdws},
    {1, kListChoice, Count(kLdwsSense), 87, kLdwsSense},
    {2, kListChoice, Count(kStopGo), 84, kStopGo},
    {3, kListAdasLines, 0, 85, nullptr},
};

// ---- Information ----
constexpr List kInfo[] = {{0, kListSystemInfo, 0, 35, nullptr}};

template <size_t N>
constexpr int Lists(const List (&)[N]) {
  return static_cast<int>(N);
}

// The row order is the category number. A ninth row would not compile, but a missing one would
// leave a zeroed row with a null list pointer, so the table must be kept at full length. The first
// row points to the changeable g_record, which lets a voltage switch show through this const
// table.
const LISTSETTING_MAIN_ROW kMain[kSettingCategories] = {
    {0, kEntryListPage, Lists(g_record), 15, g_record}, {1, kEntryListPage, Lists(kEvent), 22, kEvent},
    {2, kEntryListPage, Lists(kSound), 19, kSound},     {3, kEntryListPage, Lists(kDisplay), 17, kDisplay},
    {4, kEntryListPage, Lists(kMemory), 18, kMemory},   {5, kEntryListPage, Lists(kTime), 20, kTime},
    {6, kEntryListPage, Lists(kWarning), 16, kWarning}, {7, kEntrySystemInfo, Lists(kInfo), 21, kInfo},
};

// Starts zeroed and lives as long as the program, so the pointer handed out below stays valid;
// whatever one user writes is seen by the next.
LISTSETTING_VARIABLE g_variable = {};

}  // namespace

const LISTSETTING_MAIN_ROW* SettingMainTable() { return kMain; }

// Index 1 is the cutoff voltage list's place in g_record and must follow it if the rows are
// reordered. Until the first call the 12-volt texts are in place; a voltage other than 12, 0
// included, selects the 24-volt ones.
void SettingTreeSelectVoltage(int voltageType) { g_record[1].items = voltageType == 12 ? kCutoffVolt12 : kCutoffVolt24; }

LISTSETTING_VARIABLE* GetListSettingVariable() { return &g_variable; }
