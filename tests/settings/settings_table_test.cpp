// The catalogue against what the screens and the daemon expect of it, and
// the getters that take a level, a mode or a channel.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "settings/settings.h"
#include "settings/settings_catalogue.h"
#include "settings_fixture.h"

using namespace bb::settings;
using settings_test::SettingsTest;

// The sets spot duplicates through insert().second, which is false when the value is already
// there. The two getter checks compare against the catalogue default, so they hold only while no
// setting has been saved yet in this test.
TEST_F(SettingsTest, EveryRowHasAUniqueNumberAndADefaultInsideItsRange) {
  std::set<int> ids;
  std::set<std::string> names;
  for (const SettingDef& s : kSettings) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(ids.insert(s.id).second) << "number used twice";
    EXPECT_TRUE(names.insert(s.name).second) << "name used twice";
    // Together the two checks give min <= def <= max, so the default is itself a value that the
    // range check would accept.
    EXPECT_LE(s.min, s.def);
    EXPECT_LE(s.def, s.max);
    EXPECT_EQ(GetSettingValue(s.id), s.def);
    EXPECT_EQ(GetSettingDefaultValue(s.id), s.def);
  }
  // Text rows go into the same name set as the numbered rows, so a text may not reuse the name of
  // a number setting either.
  for (const TextDef& t : kTexts) EXPECT_TRUE(names.insert(t.name).second) << t.name;
}

// The order inside the loop matters. Both refusals come first while the row still holds its
// default, and only then is the maximum saved; saving it earlier would break the comparison with
// s.def.
TEST_F(SettingsTest, SettersRefuseValuesOutsideTheRangeAndKeepTheOldValue) {
  for (const SettingDef& s : kSettings) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(SaveSettingValue(s.id, s.max + 1), SETTING_ERROR_RANGE);
    EXPECT_EQ(SaveSettingValue(s.id, s.min - 1), SETTING_ERROR_RANGE);
    // Reading after both refusals shows that neither stored its value or moved it to the nearest
    // limit. For a row of 0 to 2 with default 1, saving 3 and then -1 must still read 1.
    EXPECT_EQ(GetSettingValue(s.id), s.def);
    EXPECT_EQ(SaveSettingValue(s.id, s.max), 0);
    EXPECT_EQ(GetSettingValue(s.id), s.max);
  }
  // Number 5 has no row. The setter answers with its own code for an unknown number, distinct from
  // the range code, while the getter has only the general SETTING_ERROR.
  EXPECT_EQ(SaveSettingValue(5, 0), SETTING_ERROR_ID);
  EXPECT_EQ(GetSettingValue(5), SETTING_ERROR);
  // The typed setters go through the same check.
  EXPECT_EQ(SetLanguageTypeValue(4), SETTING_ERROR_RANGE);
  EXPECT_EQ(SetVoiceMentValue(2), SETTING_ERROR_RANGE);
  // The list has 39 zones, numbered 0 to 38, so 39 is the first index past its end.
  EXPECT_EQ(SetNetTimeZoneSettingValue(39), SETTING_ERROR_RANGE);
  // No zone lies 12345 seconds from UTC, so the lookup gives SETTING_ERROR instead of an index.
  // Passing that result straight on must be refused, not stored as a zone.
  EXPECT_EQ(SetNetTimeZoneSettingValue(CompareTimeZoneValue(12345)), SETTING_ERROR_RANGE);
  // The first password has five characters; the next has nine, one of them a blank. Both get the
  // range code, although a password has no numeric range.
  EXPECT_EQ(SetHttpPasswordValue("short"), SETTING_ERROR_RANGE);
  EXPECT_EQ(SetHttpPasswordValue("has space"), SETTING_ERROR_RANGE);
}

TEST_F(SettingsTest, ChoiceListsOfTheSettingsScreensFitTheirRows) {
  // Setting number -> number of choices the settings screen offers.
  const std::map<int, int> choices = {
      {0, 3},   {1, 4},   {2, 5},   {3, 2},   {4, 2},   {6, 2},   {20, 2},  {37, 4},  {38, 4},  {39, 4},
      {40, 4},  {41, 2},  {42, 2},  {60, 2},  {61, 2},  {63, 3},  {93, 3},  {94, 4},  {95, 4},  {97, 3},
      {98, 3},  {100, 2}, {115, 3}, {119, 2}, {120, 2}, {121, 3}, {122, 3}, {129, 2}, {130, 39},
  };
  // A screen stores the position of the chosen entry, counted from 0, so n choices need the range
  // 0 to n - 1. Setting 130 with its 39 choices must run from 0 to 38. A choice added to a screen
  // needs a new maximum in the catalogue and a new count here.
  for (const auto& [id, n] : choices) {
    int row = RowOfId(id);
    // This has to be an ASSERT: a negative row would index kSettings in front of its first element
    // on the next lines.
    ASSERT_GE(row, 0) << id;
    EXPECT_EQ(kSettings[row].min, 0) << id;
    EXPECT_EQ(kSettings[row].max, n - 1) << id;
  }
  // Numbers the daemon and the screens address outside the lists.
  for (int id : {56, 58, 59, 62, 67, 80, 83, 86, 96, 101, 113, 135}) EXPECT_GE(RowOfId(id), 0) << id;
}

TEST_F(SettingsTest, EachFieldOfThePhoneRecordHasExactlyOneSetting) {
  const std::set<std::string> fields = {
      "videoBitrate", "audiorec",    "audioguide", "memoryAssign", "speakerVolume",       "alertevent",
      "voltagelimit", "infsensorsen", "parksensorsen", "language",  "parkrectime",         "parkmode",
      "frontmotionsensoren", "rearmotionsensoren", "timelapse", "drvtimelapse", "secureled", "speedunit",
      "timeregion",   "wifionauto",  "summertime", "hdr",          "safetycam",           "sleepmode"};
  // A multiset keeps repeated names, which the two checks below need. Comparing as a set finds
  // missing or unknown fields, and comparing the sizes finds a field claimed twice: with two rows
  // for "language" the set would still hold 24 names, but seen would hold 25.
  std::multiset<std::string> seen;
  for (const SettingDef& s : kSettings) {
    // Rows without a field in the phone record carry a null remote, and building a std::string
    // from null is undefined, so they must be skipped.
    if (s.remote != nullptr) seen.insert(s.remote);
  }
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), fields);
  EXPECT_EQ(seen.size(), fields.size());
}

TEST_F(SettingsTest, ArgumentsOutsideTheirTablesAnswerAnError) {
  // The array has room for six kinds of recording times four cameras, the layout
  // GetRecordFixedSize fills. The other variables only give the calls somewhere to write and start
  // without a value.
  int32_t a[24], b, c, d, e, f;
  SETTING_SD_RATIO ratio[2];
  SETTING_RECT rect;
  // The getters run while this array is being built, from top to bottom, and the loop afterwards
  // only compares the stored results. The order matters for b: no call after the G-sensor one
  // takes it, so the check below sees what that call left there.
  struct Case {
    const char* what;
    int result;
  } cases[] = {
      {"speaker test level -1", GetSpeakerVolumeValueParam(-1)},
      {"speaker test level 6", GetSpeakerVolumeValueParam(6)},
      {"brightness level 3", GetLCDBrightnessValueParam(3)},
      {"brightness level -1", GetLCDBrightnessValueParam(-1)},
      {"zone 39", GetTimeZoneListValue(39)},
      {"zone -1", GetTimeZoneListValue(-1)},
      {"security light mode 2", GetSecurityLedValue(2)},
      {"security light default mode -1", GetSecurityLedDefaultValue(-1)},
      {"event sound kind 5", GetEventSoundValue(1, 5)},
      {"event sound kind 0", GetEventSoundValue(0, 0)},
      {"driver-assistance number 59", GetAdasTypeValue(59)},
      {"alarm kind 6", GetAdasAudioAlarm(6)},
      {"alarm kind 0", GetAdasLEDAlarm(0)},
      {"camera 4", GetCameraResolution(4, &a[0], &b, &c, &d, &e, &f)},
      {"camera -1 rates", GetDriveFPSValue(-1, &a[0], &b, &c, &d)},
      {"fixed sizes for 5 cameras", GetRecordFixedSize(0, 5, a)},
      {"fixed sizes for 0 cameras", GetRecordFixedSize(0, 0, a)},
      {"G-sensor mode 2", GetGSesorSensitivityValue(2, &b, &c, &d)},
      {"remote G-sensor mode 2", GetNetGSesorSensitivitySettingValue(2)},
      {"remote motion camera 2", GetNetMotionThresoldSettingValue(2)},
      {"picture target 4", GetTargetPipRectValue(1, 4, &rect)},
      {"picture layout for 4 rear cameras", GetPIPTypeValue(4)},
      {"ratio without a record", GetMemorySpaceAssignRatio(1, nullptr)},
  };
  for (const Case& k : cases) EXPECT_EQ(k.result, SETTING_ERROR) << k.what;
  EXPECT_EQ(b, 0) << "a refused G-sensor mode leaves its triggers at 0 (events off)";
  // Setters given an unknown number or mode report SETTING_ERROR_ID, where the matching getters in
  // the table above report SETTING_ERROR.
  EXPECT_EQ(SetAdasTypeValue(59, 1), SETTING_ERROR_ID);
  EXPECT_EQ(SetSecurityLedValue(2, 1), SETTING_ERROR_ID);
  // The same first argument with a real record succeeds, which shows that the null pointer alone
  // caused the refusal in the table.
  EXPECT_EQ(GetMemorySpaceAssignRatio(1, ratio), 0);
}

TEST_F(SettingsTest, NumberedAndNamedViewsShareOneValue) {
  // The driver-assistance kinds the daemon packs into its record.
  for (int id : {60, 61, 62, 80, 83}) {
    // Zero is written through the named setter and read by number, then 1 goes the other way.
    // Changing the value in between means that a view with its own copy would fail one of the
    // reads.
    ASSERT_EQ(SetAdasTypeValue(id, 0), 0);
    EXPECT_EQ(GetSettingValue(id), 0);
    ASSERT_EQ(SaveSettingValue(id, 1), 0);
    EXPECT_EQ(GetAdasTypeValue(id), 1);
  }
  ASSERT_EQ(SetSafecamSettingValue(0), 0);
  EXPECT_EQ(GetSettingValue(135), 0);
  ASSERT_EQ(SaveSettingValue(119, 0), 0);
  EXPECT_EQ(GetVoiceRecordValue(), 0);
  ASSERT_EQ(SetNetMemorySpaceAssignRatioSettingValue(2), 0);
  EXPECT_EQ(GetSettingValue(115), 2);
  // Mode 1 is kept under number 38 and mode 0 under 37, which is why the sensitivity is switched
  // off through 37 further down. The getter returns the level and fills one trigger for each axis.
  ASSERT_EQ(SetNetGSesorSensitivitySettingValue(1, 3), 0);
  EXPECT_EQ(GetSettingValue(38), 3);
  int x = 0, y = 0, z = 0;
  EXPECT_EQ(GetGSesorSensitivityValue(1, &x, &y, &z), 3);
  // The trigger must be above 0 at level 3. This also gives the later check its force, since the 0
  // found there must have been written by the second call.
  EXPECT_GT(x, 0);
  ASSERT_EQ(SaveSettingValue(37, 0), 0);
  EXPECT_EQ(GetGSesorSensitivityValue(0, &x, &y, &z), 0);
  EXPECT_EQ(x, 0) << "sensitivity off must give trigger 0";
  EXPECT_EQ(GetDriveModeValue(), 0);
}

TEST_F(SettingsTest, TimeZonesMapBetweenOffsetsAndTheList) {
  // The offset is in seconds: 3 hours are 10800 and 30 minutes are 1800, together 12600, negative
  // because the zone lies west of UTC.
  int i = CompareTimeZoneValue(-12600);  // "-03:30"
  ASSERT_GE(i, 0);
  EXPECT_EQ(GetTimeZoneListValue(i), -12600);
  ASSERT_EQ(SetNetTimeZoneSettingValue(i), 0);
  EXPECT_EQ(GetTimeZoneValue(), -12600);
  // Summer time adds one hour to the stored zone when the offset is read: -12600 + 3600 = -9000.
  ASSERT_EQ(SetSummerTimeValue(1), 0);
  EXPECT_EQ(GetTimeZoneValue(), -9000);
  // Nine hours are 32400 seconds, so the default of setting 130 is the list index of +09:00, not
  // an offset.
  EXPECT_EQ(CompareTimeZoneValue(32400), GetSettingDefaultValue(130));
  // The lookup wants an exact offset and does not fall back to the nearest zone, so one second
  // finds nothing.
  EXPECT_EQ(CompareTimeZoneValue(1), SETTING_ERROR);
  // Strictly rising offsets also rule out duplicates, so an offset leads back to one index only. A
  // new zone must go in at its sorted place, which shifts the stored indexes behind it.
  for (int k = 1; k < 39; ++k) EXPECT_LT(GetTimeZoneListValue(k - 1), GetTimeZoneListValue(k));
}

TEST_F(SettingsTest, LevelsAndStepsStayInsideTheirRows) {
  // The speaker level steps round its choices; off gives volume 0.
  ASSERT_EQ(SetSpeakerVolumeSettingValue(2), 0);
  // The step returns the new level. From 2 a step up wraps to 0, and from 0 a step down wraps to
  // 2, so the levels are 0 to 2.
  EXPECT_EQ(SetSpeakerVolumeStep(1), 0);
  EXPECT_EQ(GetSpeakerVolumeValue(), 0);
  EXPECT_EQ(SetSpeakerVolumeStep(-1), 2);
  // The level and the volume are different scales: level 2 is the top choice and must give the
  // highest volume. The safety camera sound has no volume of its own here and follows the speaker.
  EXPECT_EQ(GetSpeakerVolumeValue(), GetSpeakerMaxVolume());
  EXPECT_EQ(GetSafecamVolume(), GetSpeakerVolumeValue());
  // Both line sensitivities or neither; packed right low, left high.
  EXPECT_EQ(SetAdasLDWSSensitivityValue(2, 3), SETTING_ERROR_RANGE);
  ASSERT_EQ(SetAdasLDWSSensitivityValue(2, 0), 0);
  // Starting at -1 makes the 0 expected for the right side proof that the call wrote it.
  int l = -1, r = -1;
  GetAdasLDWSSensitivityValue(&l, &r);
  EXPECT_EQ(l, 2);
  EXPECT_EQ(r, 0);
  // Left takes the upper four bits and right the lower four: 2 << 4 | 0 = 0x20.
  EXPECT_EQ(GetLdwsSensitivity(), 0x20);
  // Fixed sizes only for the cameras asked for.
  int32_t sizes[24];
  ASSERT_EQ(GetRecordFixedSize(0, 2, sizes), 0);
  // Sizes lie at kind * 4 + camera. With two cameras asked for, index 1 must hold a size and index
  // 2 must be 0. The array starts without values, so the call has to write the zeros for unused
  // cameras itself.
  for (int kind = 0; kind < 6; ++kind) {
    EXPECT_GT(sizes[kind * 4 + 1], 0);
    EXPECT_EQ(sizes[kind * 4 + 2], 0);
  }
  // The parking limit: 0 only for "always on".
  ASSERT_EQ(SetNetParkOffTimeSettingValue(4), 0);
  EXPECT_EQ(GetParkOffTimeValue(), 0);
  ASSERT_EQ(SetNetParkOffTimeSettingValue(0), 0);
  // Choice 0 stands for six hours, given in milliseconds: 21,600,000, which still fits a 32-bit
  // int.
  EXPECT_EQ(GetParkOffTimeValue(), 6 * 3600 * 1000);
  // The limit for a 24 V supply is the 12 V limit plus 12 volts, not twice the limit.
  EXPECT_FLOAT_EQ(GetLowBatteryVoltageValue(24) - GetLowBatteryVoltageValue(12), 12.0f);
}

// Taking an address makes the linker find the function without calling it, so no fixture is
// needed. The casts accept any signature, which means a changed parameter list goes unnoticed
// here. The macro N brings its own comma, so its entries stand side by side without one.
TEST(SettingsNames, EveryCallOfThePrograms) {
  // The programs call these by name; the list fails to build or link when
  // one is missing or misspelled.
  const void* names[] = {
      reinterpret_cast<const void*>(&SettingSetDebeg), reinterpret_cast<const void*>(&SettingBackupLoad),
      reinterpret_cast<const void*>(&SettingLoad), reinterpret_cast<const void*>(&SettingSave),
      reinterpret_cast<const void*>(&CloseSetting), reinterpret_cast<const void*>(&MakeDefaultSetting),
      reinterpret_cast<const void*>(&SetSettingUpdate), reinterpret_cast<const void*>(&IsSettingUpdate),
      reinterpret_cast<const void*>(&ClearSettingUpdate), reinterpret_cast<const void*>(&IsSystemSettingLoad),
      reinterpret_cast<const void*>(&SettingSetWifiPassword), reinterpret_cast<const void*>(&CompareTimeZoneValue),
      reinterpret_cast<const void*>(&GetSettingValue), reinterpret_cast<const void*>(&SaveSettingValue),
      reinterpret_cast<const void*>(&GetSettingDefaultValue),
#define N(f) reinterpret_cast<const void*>(&f),
      N(GetAdasAudioAlarm) N(GetAdasBonnetValue) N(GetAdasCarType) N(GetAdasCenterValue) N(GetAdasDisplayAlarm)
      N(GetAdasHorizonValue) N(GetAdasLDWSSensitivityValue) N(GetAdasLEDAlarm) N(GetAdasRatio) N(GetAdasTypeValue)
      N(GetAdasXroi) N(GetAdasYroi) N(GetAutoParkValue) N(GetCameraResolution) N(GetDriveFPSValue)
      N(GetDriveModeValue) N(GetDriveTimelapseDurationValue) N(GetDriveTimelapseGOP_P_Value)
      N(GetDriveTimelapsePlayFPSValue) N(GetDriveTypeValue) N(GetEffectSoundValue) N(GetEventSoundValue)
      N(GetFrontWDRValue) N(GetGPSTimeSyncValue) N(GetGSesorSensitivityValue) N(GetGpsSpeedTypeValue)
      N(GetHighTempValue) N(GetLCDBrightnessDefaultValue) N(GetLCDBrightnessValue) N(GetLCDBrightnessValueParam)
      N(GetLanguageTypeValue) N(GetLcdOffTimeDurationValue) N(GetLdwsSensitivity) N(GetLowBatteryVoltageValue)
      N(GetMemorySpaceAssignRatio) N(GetMenuAlwaysOnValue) N(GetMicVolumeValue) N(GetMotionThresoldValue)
      N(GetNetGSesorSensitivitySettingValue) N(GetNetLowBatteryVoltageSettingValue)
      N(GetNetMemorySpaceAssignRatioSettingValue) N(GetNetMotionThresoldSettingValue)
      N(GetNetParkOffTimeSettingValue) N(GetNetRecordVideoBitrateSettingValue) N(GetNetTimeZoneSettingValue)
      N(GetPIPPosValue) N(GetPIPTypeValue) N(GetParkEventNotiTypeValue) N(GetParkFPSValue) N(GetParkModeValue)
      N(GetParkOffTimeValue) N(GetParkOffValue) N(GetParkRearCameraUseValue) N(GetParkTimelapseDurationValue)
      N(GetParkTimelapseGOP_P_Value) N(GetParkTimelapsePlayFPSValue) N(GetParkTypeValue)
      N(GetParkTypeValueNoLcdModel) N(GetPipDefaultPositionValue) N(GetPipLiveOnlyPositionValue)
      N(GetPipPositionValue) N(GetPipRectValue) N(GetPlayListTypeValue) N(GetRecordFixedSize)
      N(GetRecordVideoBitrateValue) N(GetSafecamDistance) N(GetSafecamSettingValue) N(GetSafecamVolume)
      N(GetScreenSaverTypeValue) N(GetSecurityLedDefaultValue) N(GetSecurityLedValue) N(GetSensorSettingValue)
      N(GetSleepMode) N(GetSpeakerDefaultVolumeValue) N(GetSpeakerMaxVolume) N(GetSpeakerVolumeSettingValue)
      N(GetSpeakerVolumeValue) N(GetSpeakerVolumeValueParam) N(GetSummerTimeValue) N(GetTargetPipRectValue)
      N(GetTimeZoneListValue) N(GetTimeZoneValue) N(GetVoiceMentValue) N(GetVoiceRecordValue) N(GetWifiOnOffValue)
      N(SetAdasBonnetValue) N(SetAdasCarType) N(SetAdasCenterValue) N(SetAdasHorizonValue)
      N(SetAdasLDWSSensitivityValue) N(SetAdasRatio) N(SetAdasTypeValue) N(SetAdasXroi) N(SetAdasYroi)
      N(SetAutoParkValue) N(SetDriveTypeValue) N(SetEffectSoundValue) N(SetEventSoundValue) N(SetFrontWDRValue)
      N(SetGpsSpeedTypeValue) N(SetLanguageTypeValue) N(SetNetGSesorSensitivitySettingValue)
      N(SetNetLowBatteryVoltageSettingValue) N(SetNetMemorySpaceAssignRatioSettingValue)
      N(SetNetMotionThresoldSettingValue) N(SetNetParkOffTimeSettingValue) N(SetNetRecordVideoBitrateSettingValue)
      N(SetNetTimeZoneSettingValue) N(SetPIPPosValue) N(SetPIPTypeValue) N(SetParkOffValue) N(SetParkTypeValue)
      N(SetPlayListTypeValue) N(SetSafecamSettingValue) N(SetSecurityLedValue) N(SetSleepMode)
      N(SetSpeakerVolumeSettingValue) N(SetSpeakerVolumeStep) N(SetSummerTimeValue) N(SetVoiceMentValue)
      N(SetVoiceRecordValue) N(SetWifiOnOffValue)
#undef N
  };
  // The real check has happened by the time this runs, at compile and link time; the loop puts the
  // array to use.
  for (const void* p : names) EXPECT_NE(p, nullptr);
}
