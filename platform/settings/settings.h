// The settings store shared by corvad and corvis.
//
// Every setting lives in one table (settings_table.h): its number, name,
// default, allowed range and, where the phone app reaches it, the field of
// the remote-settings record. The functions below are the names the
// programs call; the plain ones are generated from the table and each reads
// or writes exactly one row. Values are held in memory until SettingSave.
//
// Results: getters answer the value; a getter asked for something outside
// its table (an unknown setting number, a level or channel outside its
// list) answers -1 (SETTING_ERROR). Setters answer 0 when the value was
// stored and SETTING_ERROR_RANGE / SETTING_ERROR_ID when it was refused; a
// refused value leaves the setting unchanged.
//
// Storage: "config.bin" in /mnt/userdata (the internal copy, owner-only,
// the only place the two passwords are kept, with the copy it replaced
// beside it as config.bin.prev, used when config.bin does not load) and in
// /mnt/mmc/CONFIG (the copy on the card, written without the passwords).
// Only regular files of a bounded size are read. Every function is safe
// to call from any thread; saves and loads are serialised between processes
// by a lock file beside the internal copy.
#pragma once
#include <cstdint>

#include "records/correx_info.h"

constexpr int SETTING_ERROR = -1;
constexpr int SETTING_ERROR_ID = -1;     // no such setting number
constexpr int SETTING_ERROR_RANGE = -2;  // value outside the setting's range

// Results of SettingLoad. The start of operation formats a card whose
// configuration is another model's (1) whatever it holds, and one without a
// configuration (2) only when it is fairly full.
constexpr int SETTING_LOAD_APPLIED = 0;       // the configuration took effect
constexpr int SETTING_LOAD_OTHER_MODEL = 1;   // the card's configuration belongs to another model
constexpr int SETTING_LOAD_NO_CARD_CONFIG = 2;  // the card holds no usable configuration

// The blocks of the recording record that the store fills are that
// record's own types, so a caller hands the record's fields in directly.
using SETTING_MOTION = CORREX_MOTION;      // motion block, 40 bytes
using SETTING_SD_RATIO = CORREX_SD_RATIO;  // one card's storage split and kind enables, 40 bytes
using SETTING_PIP_RECT = CORREX_PIP_RECT;  // picture rectangle, nine words

// A picture's place on the screen, for the touch checks of the live screen.
struct SETTING_RECT {
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;
};

// ---- Store operations ----

// Names the model whose configuration this store keeps; called once at
// start before any other settings call. debug > 0 raises the log level.
void SettingSetDebeg(int debug, const char* model, const char* tag);
// Loads the internal copy (or, when it is missing or damaged, the previous
// internal copy, else a usable card copy). Returns 1 when stored settings
// were loaded, 0 when none exist and -1 when the stored copies were damaged
// or foreign; in both cases the defaults are in effect.
int SettingBackupLoad();
// Loads the settings again. fromCard > 0 reads the card's copy: returns
// SETTING_LOAD_APPLIED when it took effect, SETTING_LOAD_NO_CARD_CONFIG
// when the card holds none (or a damaged one) and SETTING_LOAD_OTHER_MODEL
// when it belongs to another model; in the last two cases the internal copy
// stays in effect. fromCard <= 0 reloads the internal copy and returns
// SETTING_LOAD_APPLIED.
int SettingLoad(int fromCard);
// Writes the internal copy and, with toCard > 0, the card's copy. Only the
// settings this process changed are written over what another process may
// have saved meanwhile. Returns 0, -1 when the internal copy could not be
// written, -2 when only the card's copy failed.
int SettingSave(int toCard);
// Ends the store's use of the card: saves when the update mark is set
// (then clears it). Returns the save's result, or 0 when nothing was due.
int CloseSetting(int toCard);
// Every setting takes its default (both passwords included); not saved.
void MakeDefaultSetting();
void SetSettingUpdate();
int IsSettingUpdate();
void ClearSettingUpdate();
// Non-zero once SettingBackupLoad or SettingLoad has put settings in effect.
int IsSystemSettingLoad();
// Takes over the Wi-Fi key of /mnt/userdata/network_ap.cfg and writes it to
// the internal copy at once. Returns 0, or -1 when there is no key to take.
int SettingSetWifiPassword();
// Index in the time-zone list of the zone with this offset from UTC in
// seconds, or -1 when the list has no such zone.
int CompareTimeZoneValue(int offsetSeconds);

// The phone app's login password (a text of 8 to 31 printable characters).
int SetHttpPasswordValue(const char* password);
// 1 when candidate equals the stored password, else 0. Runs in time
// independent of where the texts differ.
int SettingCheckHttpPassword(const char* candidate);

// ---- By number ----
int GetSettingValue(int id);
int SaveSettingValue(int id, int value);
int GetSettingDefaultValue(int id);
// The number of a setting by its name in the table ("SleepMode"), or
// SETTING_ERROR_ID.
int GetSettingIdByName(const char* name);

// ---- Typed getters and setters with arguments or derived values ----

// Recording
int GetRecordVideoBitrateValue(int32_t* bitrates);  // drive front, drive rear, park front, park rear
int GetRecordFixedSize(int select, int channels, int32_t* sizes);  // 6 groups x 4 channels
int GetMemorySpaceAssignRatio(int cards, SETTING_SD_RATIO* ratios);  // two entries
int GetCameraResolution(int ch, int32_t* capW, int32_t* capH, int32_t* drvW, int32_t* drvH,
                        int32_t* prkW, int32_t* prkH);
int GetDriveFPSValue(int ch, int32_t* cap, int32_t* enc, int32_t* tlCap, int32_t* tlEnc);
int GetParkFPSValue(int ch, int32_t* cap, int32_t* enc, int32_t* tlCap, int32_t* tlEnc);
int GetDriveTimelapsePlayFPSValue(int ch);
int GetParkTimelapsePlayFPSValue(int ch);
int GetDriveTimelapseGOP_P_Value(int ch, int32_t* gop, int32_t* pcnt);
int GetParkTimelapseGOP_P_Value(int ch, int32_t* gop, int32_t* pcnt);
int GetDriveTimelapseDurationValue(int32_t* fileDuration);  // fills 11 words, returns seconds
int GetParkTimelapseDurationValue(int32_t* fileDuration);
int GetMotionThresoldValue(SETTING_MOTION* motion);
int GetSensorSettingValue(int ch, uint32_t* value);  // byte 3: night vision
int GetDriveModeValue();
int GetParkModeValue();

// Picture in picture
int GetPIPTypeValue(int rearNum);
int GetPipPositionValue(int rearNum, SETTING_PIP_RECT* front, SETTING_PIP_RECT* rear, int mode);
int GetPipDefaultPositionValue(int rearNum, SETTING_PIP_RECT* front, SETTING_PIP_RECT* rear);
int GetPipLiveOnlyPositionValue(int liveOnly, SETTING_PIP_RECT* front, SETTING_PIP_RECT* rear);
int GetPipRectValue(int rearNum, SETTING_RECT* rects);  // one per rear camera
int GetTargetPipRectValue(int rearNum, int position, SETTING_RECT* rect);

// Sound and display
int GetSpeakerVolumeValue();
int GetSpeakerDefaultVolumeValue();
int GetSpeakerVolumeValueParam(int level);
int GetSpeakerMaxVolume();
int SetSpeakerVolumeStep(int step);
int GetMicVolumeValue();
int GetLCDBrightnessValue();
int GetLCDBrightnessDefaultValue();
int GetLCDBrightnessValueParam(int level);
int GetLcdOffTimeDurationValue(int parkMode);
int GetSecurityLedValue(int mode);  // 0 drive, 1 park
int SetSecurityLedValue(int mode, int value);
int GetSecurityLedDefaultValue(int mode);
int GetEventSoundValue(int drive, int kind);  // kind 1 G-sensor, 2 motion, 3 manual, 4 snapshot

// Supply, temperature, G-sensor
float GetLowBatteryVoltageValue(int voltageType);  // volts; 12 or 24 V system
int GetParkOffTimeValue();                          // ms, 0: no limit
int GetHighTempValue(int32_t* thresholds);          // nine words in the order of TEMP_INFO
int GetGSesorSensitivityValue(int mode, int* triggerX, int* triggerY, int* triggerZ);

// Time
int GetTimeZoneValue();  // seconds from UTC, summer time included
int GetTimeZoneListValue(int index);

// Driver assistance
int GetAdasTypeValue(int id);  // 60 LDWS, 61 stop-and-go, 62 FCWS, 80 RCWS, 83 TLDS, 86 PCWS
int SetAdasTypeValue(int id, int on);
int GetAdasLDWSSensitivityValue(int* left, int* right);
int SetAdasLDWSSensitivityValue(int left, int right);
int GetLdwsSensitivity();  // right in bits 0-3, left in bits 4-7
int GetAdasAudioAlarm(int kind);
int GetAdasDisplayAlarm(int kind);
int GetAdasLEDAlarm(int kind);

// Speed cameras
int GetSafecamVolume();

// Network views with an argument
int GetNetLowBatteryVoltageSettingValue(int voltageType);
int GetNetGSesorSensitivitySettingValue(int mode);
int SetNetGSesorSensitivitySettingValue(int mode, int value);
int GetNetMotionThresoldSettingValue(int camera);
int SetNetMotionThresoldSettingValue(int camera, int value);
// 1 when value lies in the range of the setting that the phone's settings
// record carries in the field of that name ("speakerVolume"), else 0 (an
// unknown field too).
int SettingRemoteValueInRange(const char* field, int value);

// ---- One-setting accessors generated from the table ----
#define BB_SETTING_GET(getter, row) int getter();
#define BB_SETTING_SET(setter, row) int setter(int value);
#include "settings/settings_accessors.def"
#undef BB_SETTING_GET
#undef BB_SETTING_SET
