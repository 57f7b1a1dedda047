// corvad's status record. corvis keeps a copy (a full one only from message
// 2114, which corvad does not send) whose last 24 bytes are DEBUG_MODE.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/debug_mode.h"
#include "records/wire_time.h"

// The CO2 sensor values that the GPS driver keeps.
struct CO2_SENSOR_INFO {
  int32_t ppm;
  int32_t state;    // 0 none, 1 warming up, 2 connected
  int32_t level;    // 0-4
  int32_t highest;  // highest ppm seen
  // A reading of 0 is left out because it would otherwise stay the minimum from then on.
  int32_t lowest;   // lowest non-zero ppm seen
};
// Five 4-byte words leave no padding. A sixth would move gpsSense in CORVAD_INFO from 332 to 336,
// and everything behind it too, debugMode included.
static_assert(sizeof(CO2_SENSOR_INFO) == 20, "CO2_SENSOR_INFO crosses programs inside CORVAD_INFO");
static_assert(offsetof(CO2_SENSOR_INFO, state) == 4);
static_assert(offsetof(CO2_SENSOR_INFO, level) == 8);
static_assert(offsetof(CO2_SENSOR_INFO, highest) == 12);
static_assert(offsetof(CO2_SENSOR_INFO, lowest) == 16);

// A flat record of fixed-width members, without pointers or types whose size depends on the build,
// so each field sits at the same place in every program built with this layout. Alignment gaps are
// spelled out as pad members, and the number in a pad, unused or cleared name is its byte offset.
// A new small field can take bytes from a pad: splitting pad77[3] into one flag and two pad bytes
// keeps recordMode at 80. Inserting a member without giving up as many bytes shifts what follows.
struct CORVAD_INFO {
  char model[32];
  char version[20];            // application version, "0.20"
  // Twelve zero bytes read as an empty text, so no separate presence flag is needed. A terminated
  // version has at most 11 characters.
  char safecamDbVersion[12];   // speed-camera database version, zeros without one
  int32_t unused64;
  uint32_t cpuInfo;
  int32_t powerStatus;         // 0 running, 1 powering off, 2 power-off prepared
  uint8_t settingApplied;
  uint8_t pad77[3];
  int32_t recordMode;          // 0 drive, 1 park
  int32_t realParkMode;
  int32_t unused88;
  int32_t recordStatus;        // 0 stopped, 1 recording
  // One cause at a time, not a bit mask: 3 is manual, not G-sensor plus motion.
  int32_t eventStatus;         // 0 none, 1 G-sensor, 2 motion, 3 manual
  int32_t snapshotStatus;
  // Also a single code, so two alarms at the same moment cannot both be reported here.
  int32_t adasAlarm;           // 0 none, 1 LDWS, 2 FCWS, 3 STOP&GO, 4 TLDS, 5 RCWS
  uint8_t unused108;
  uint8_t lcdAlwaysOn;
  uint8_t cleared110;
  // The value 1 fits both readings: as true, and as a mask with only bit 0 set.
  uint8_t sdReady;             // first card usable (corvis reads it as a mask of usable cards)
  uint8_t bootCountOn;
  uint8_t bootCountFlag2;
  uint8_t pad114[2];
  int32_t bootCount;
  int32_t offCount;
  int32_t cleared124;
  BB_TM parkStartTime;
  BB_TM parkEndTime;
  int32_t parkGsensorEventNum;
  int32_t parkMotionEventNum;
  uint8_t networkConnect;
  uint8_t serverConnect;
  uint8_t menuOn;
  uint8_t tempDisplay;
  uint8_t voltageDisplay;
  uint8_t rearChanged;         // corvis logs it at start; corvad leaves it 0
  uint8_t unused166;
  uint8_t wifiModule;
  uint8_t wifiOn;
  uint8_t wifiUserOn;
  uint8_t autoDisplayOff;
  uint8_t unused171;
  int32_t recordRunPending;
  int32_t playEnter;
  int32_t settingEnter;
  int32_t unused184;
  int32_t engineeringFlag;
  int32_t rawRearStatus[3];
  int32_t rawAccStatus;
  int32_t rawDcStatus;
  int32_t rtcYear;
  uint8_t rtcMonth;            // 1-12
  uint8_t rtcDay;
  uint8_t rtcHour;
  uint8_t rtcMinute;
  uint8_t rtcSecond;
  uint8_t pad221[3];
  uint8_t extRtcExist;
  uint8_t rearConnect;
  uint8_t rearNum;
  uint8_t pad227;
  // Three words fill bytes 228 to 239. A fourth entry would move gpsStatus and everything behind
  // it by 4.
  int32_t rearResolution[3];
  int32_t gpsStatus;           // 0 none, 1 connected, 2 receiving
  uint8_t gpsValid;
  uint8_t pad245[3];
  // Single precision limits the position: between 64 and 128 degrees neighbouring floats are about
  // 0.0000076 degrees apart, which is a little under a metre of latitude.
  float gpsLatitude;
  float gpsLongitude;
  float gpsSpeed;
  int32_t distance;
  // One byte holds at most 255, so a larger value has to be limited before it is stored.
  uint8_t maxSpeed;
  uint8_t gpsSnr;
  uint8_t pad266[2];
  int32_t accStatus;
  int32_t voltageType;
  // The unit differs between records: 12.6 V is 12.6 here, 126 in the tenths of USERDATA_RECORD
  // and 1260 in the hundredths of NET_STATUS, so copying between them needs scaling.
  float voltageLevel;          // volts
  // Signed, so temperatures below zero can be held.
  int32_t temperature;         // degrees Celsius
  int32_t sdStatus;
  int32_t sdEventSlot;
  int32_t sdSize[2];           // MB per slot
  float gsensorX;
  float gsensorY;
  float gsensorZ;
  CO2_SENSOR_INFO co2;
  uint8_t gpsSense;
  uint8_t sysInfo;
  uint8_t unused334[2];
  int32_t memUsed;             // MB
  int32_t memTotal;            // MB
  int32_t cpuUser;             // percent
  int32_t cpuSystem;           // percent
  // Has to stay the last member: a reader that takes the final 24 bytes as the switches would get
  // other fields if anything followed.
  DEBUG_MODE debugMode;
};
// The total alone would miss two fields of equal size changing places, such as menuOn and
// tempDisplay, because the sum stays 376. The offset checks below catch that.
static_assert(sizeof(CORVAD_INFO) == 376, "CORVAD_INFO crosses programs");
static_assert(offsetof(CORVAD_INFO, model) == 0);
static_assert(offsetof(CORVAD_INFO, version) == 32);
static_assert(offsetof(CORVAD_INFO, safecamDbVersion) == 52);
static_assert(offsetof(CORVAD_INFO, cpuInfo) == 68);
static_assert(offsetof(CORVAD_INFO, powerStatus) == 72);
static_assert(offsetof(CORVAD_INFO, settingApplied) == 76);
static_assert(offsetof(CORVAD_INFO, recordMode) == 80);
static_assert(offsetof(CORVAD_INFO, realParkMode) == 84);
static_assert(offsetof(CORVAD_INFO, recordStatus) == 92);
static_assert(offsetof(CORVAD_INFO, eventStatus) == 96);
static_assert(offsetof(CORVAD_INFO, snapshotStatus) == 100);
static_assert(offsetof(CORVAD_INFO, adasAlarm) == 104);
static_assert(offsetof(CORVAD_INFO, lcdAlwaysOn) == 109);
static_assert(offsetof(CORVAD_INFO, cleared110) == 110);
static_assert(offsetof(CORVAD_INFO, sdReady) == 111);
static_assert(offsetof(CORVAD_INFO, bootCountOn) == 112);
static_assert(offsetof(CORVAD_INFO, bootCountFlag2) == 113);
static_assert(offsetof(CORVAD_INFO, bootCount) == 116);
static_assert(offsetof(CORVAD_INFO, offCount) == 120);
static_assert(offsetof(CORVAD_INFO, cleared124) == 124);
static_assert(offsetof(CORVAD_INFO, parkStartTime) == 128);
// 128 + 12 = 140 holds only while BB_TM takes 12 bytes. If its size changes in wire_time.h, this
// is the first offset check to fail.
static_assert(offsetof(CORVAD_INFO, parkEndTime) == 140);
static_assert(offsetof(CORVAD_INFO, parkGsensorEventNum) == 152);
static_assert(offsetof(CORVAD_INFO, parkMotionEventNum) == 156);
static_assert(offsetof(CORVAD_INFO, networkConnect) == 160);
static_assert(offsetof(CORVAD_INFO, serverConnect) == 161);
static_assert(offsetof(CORVAD_INFO, menuOn) == 162);
static_assert(offsetof(CORVAD_INFO, tempDisplay) == 163);
static_assert(offsetof(CORVAD_INFO, voltageDisplay) == 164);
static_assert(offsetof(CORVAD_INFO, rearChanged) == 165);
static_assert(offsetof(CORVAD_INFO, wifiModule) == 167);
static_assert(offsetof(CORVAD_INFO, wifiOn) == 168);
static_assert(offsetof(CORVAD_INFO, wifiUserOn) == 169);
static_assert(offsetof(CORVAD_INFO, autoDisplayOff) == 170);
static_assert(offsetof(CORVAD_INFO, recordRunPending) == 172);
static_assert(offsetof(CORVAD_INFO, playEnter) == 176);
static_assert(offsetof(CORVAD_INFO, settingEnter) == 180);
static_assert(offsetof(CORVAD_INFO, engineeringFlag) == 188);
static_assert(offsetof(CORVAD_INFO, rawRearStatus) == 192);
static_assert(offsetof(CORVAD_INFO, rawAccStatus) == 204);
static_assert(offsetof(CORVAD_INFO, rawDcStatus) == 208);
static_assert(offsetof(CORVAD_INFO, rtcYear) == 212);
static_assert(offsetof(CORVAD_INFO, rtcMonth) == 216);
static_assert(offsetof(CORVAD_INFO, rtcDay) == 217);
static_assert(offsetof(CORVAD_INFO, rtcHour) == 218);
static_assert(offsetof(CORVAD_INFO, rtcMinute) == 219);
static_assert(offsetof(CORVAD_INFO, rtcSecond) == 220);
static_assert(offsetof(CORVAD_INFO, extRtcExist) == 224);
static_assert(offsetof(CORVAD_INFO, rearConnect) == 225);
static_assert(offsetof(CORVAD_INFO, rearNum) == 226);
static_assert(offsetof(CORVAD_INFO, rearResolution) == 228);
static_assert(offsetof(CORVAD_INFO, gpsStatus) == 240);
static_assert(offsetof(CORVAD_INFO, gpsValid) == 244);
static_assert(offsetof(CORVAD_INFO, gpsLatitude) == 248);
static_assert(offsetof(CORVAD_INFO, gpsLongitude) == 252);
static_assert(offsetof(CORVAD_INFO, gpsSpeed) == 256);
static_assert(offsetof(CORVAD_INFO, distance) == 260);
static_assert(offsetof(CORVAD_INFO, maxSpeed) == 264);
static_assert(offsetof(CORVAD_INFO, gpsSnr) == 265);
static_assert(offsetof(CORVAD_INFO, accStatus) == 268);
static_assert(offsetof(CORVAD_INFO, voltageType) == 272);
static_assert(offsetof(CORVAD_INFO, voltageLevel) == 276);
static_assert(offsetof(CORVAD_INFO, temperature) == 280);
static_assert(offsetof(CORVAD_INFO, sdStatus) == 284);
static_assert(offsetof(CORVAD_INFO, sdEventSlot) == 288);
static_assert(offsetof(CORVAD_INFO, sdSize) == 292);
static_assert(offsetof(CORVAD_INFO, gsensorX) == 300);
static_assert(offsetof(CORVAD_INFO, gsensorY) == 304);
static_assert(offsetof(CORVAD_INFO, gsensorZ) == 308);
static_assert(offsetof(CORVAD_INFO, co2) == 312);
// Nested members are checked from the start of the outer record: co2 begins at 312 and state lies
// 4 bytes into it, giving 316.
static_assert(offsetof(CORVAD_INFO, co2.state) == 316);
static_assert(offsetof(CORVAD_INFO, co2.level) == 320);
static_assert(offsetof(CORVAD_INFO, gpsSense) == 332);
static_assert(offsetof(CORVAD_INFO, sysInfo) == 333);
static_assert(offsetof(CORVAD_INFO, memUsed) == 336);
static_assert(offsetof(CORVAD_INFO, memTotal) == 340);
static_assert(offsetof(CORVAD_INFO, cpuUser) == 344);
static_assert(offsetof(CORVAD_INFO, cpuSystem) == 348);
// 352 + 24 = 376, so the switches end exactly with the record and no tail padding follows them.
static_assert(offsetof(CORVAD_INFO, debugMode) == 352);
