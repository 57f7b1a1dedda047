// Sensor samples and the recorder's alive status: the sample corvad sends
// to correx 20 times a second, the reduced form that correx embeds in every
// recording (read back by the tools that replay recordings), and the
// pipeline status words that correx sends every second.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/gps.h"

// 358 bytes without alignment padding: the floats at 31 and 35 and the
// GPS test record at 82 are unaligned, so the record is packed. Copy a
// member out (or the whole record in) rather than taking its address.
#pragma pack(push, 1)
struct USERDATA_RECORD {
  uint32_t reserved0;
  uint8_t type;                    // 'f'
  uint8_t status;                  // bit 0 ACC on, bit 1 DC present, bit 2 GPS fix, bit 4 CO2 sensor
  int32_t timeSec;                 // wall-clock time of the sample
  int32_t timeUsec;
  float gsensorX;                  // g
  float gsensorY;
  float gsensorZ;                  // g plus 1.0, at most 2.0
  uint16_t voltage;                // tenths of a volt
  uint16_t lowVoltage;             // low-voltage limit, tenths of a volt
  uint8_t temperature;             // degrees Celsius
  float latitude;                  // as the receiver sends it
  float longitude;
  float latitudeWgs84;             // degrees
  float longitudeWgs84;
  char latHemisphere;              // 'N' or 'S'
  char lonHemisphere;              // 'E' or 'W'
  uint8_t speed;                   // km/h
  int32_t snrTotal;                // satellites counted in the last GSV cycle
  int32_t snrAverage;              // average of the five strongest
  int32_t snrStrongest;
  int32_t co2;                     // ppm
  uint8_t reserved66[16];
  GPS_SENSITIVITY gpsSensitivity;
  uint8_t reserved354;
  uint8_t micMute;
  uint8_t reserved356[2];
};
#pragma pack(pop)
static_assert(sizeof(USERDATA_RECORD) == 358, "USERDATA_RECORD crosses programs");
static_assert(alignof(USERDATA_RECORD) == 1);
static_assert(offsetof(USERDATA_RECORD, type) == 4);
static_assert(offsetof(USERDATA_RECORD, status) == 5);
static_assert(offsetof(USERDATA_RECORD, timeSec) == 6);
static_assert(offsetof(USERDATA_RECORD, timeUsec) == 10);
static_assert(offsetof(USERDATA_RECORD, gsensorX) == 14);
static_assert(offsetof(USERDATA_RECORD, gsensorY) == 18);
static_assert(offsetof(USERDATA_RECORD, gsensorZ) == 22);
static_assert(offsetof(USERDATA_RECORD, voltage) == 26);
static_assert(offsetof(USERDATA_RECORD, lowVoltage) == 28);
static_assert(offsetof(USERDATA_RECORD, temperature) == 30);
static_assert(offsetof(USERDATA_RECORD, latitude) == 31);
static_assert(offsetof(USERDATA_RECORD, longitude) == 35);
static_assert(offsetof(USERDATA_RECORD, latitudeWgs84) == 39);
static_assert(offsetof(USERDATA_RECORD, longitudeWgs84) == 43);
static_assert(offsetof(USERDATA_RECORD, latHemisphere) == 47);
static_assert(offsetof(USERDATA_RECORD, lonHemisphere) == 48);
static_assert(offsetof(USERDATA_RECORD, speed) == 49);
static_assert(offsetof(USERDATA_RECORD, snrTotal) == 50);
static_assert(offsetof(USERDATA_RECORD, snrAverage) == 54);
static_assert(offsetof(USERDATA_RECORD, snrStrongest) == 58);
static_assert(offsetof(USERDATA_RECORD, co2) == 62);
static_assert(offsetof(USERDATA_RECORD, gpsSensitivity) == 82);
static_assert(offsetof(USERDATA_RECORD, gpsSensitivity) + offsetof(GPS_SENSITIVITY, speed) == 94);
static_assert(offsetof(USERDATA_RECORD, gpsSensitivity) + offsetof(GPS_SENSITIVITY, fixType) == 98);
static_assert(offsetof(USERDATA_RECORD, gpsSensitivity) + offsetof(GPS_SENSITIVITY, hdop) == 102);
static_assert(offsetof(USERDATA_RECORD, gpsSensitivity) + offsetof(GPS_SENSITIVITY, ttff) == 106);
static_assert(offsetof(USERDATA_RECORD, gpsSensitivity) + offsetof(GPS_SENSITIVITY, satCount) == 110);
static_assert(offsetof(USERDATA_RECORD, gpsSensitivity) + offsetof(GPS_SENSITIVITY, snr) == 114);
static_assert(offsetof(USERDATA_RECORD, gpsSensitivity) + offsetof(GPS_SENSITIVITY, satNum) == 234);
static_assert(offsetof(USERDATA_RECORD, reserved354) == 354);
static_assert(offsetof(USERDATA_RECORD, micMute) == 355);

// The sample as stored in a recording.
struct FSH_USERDATA {
  uint8_t reserved0[40];
  float gsensorX;
  float gsensorY;
  float gsensorZ;
  uint8_t hemisphere;              // bits 0-1 latitude letter, bits 2-3 longitude letter
  uint8_t pad53[3];
  float speed;                     // km/h
  float latitude;
  float longitude;
  uint32_t time;                   // whole seconds
};
static_assert(sizeof(FSH_USERDATA) == 72, "FSH_USERDATA is stored in recordings");
static_assert(offsetof(FSH_USERDATA, gsensorX) == 40);
static_assert(offsetof(FSH_USERDATA, gsensorY) == 44);
static_assert(offsetof(FSH_USERDATA, gsensorZ) == 48);
static_assert(offsetof(FSH_USERDATA, hemisphere) == 52);
static_assert(offsetof(FSH_USERDATA, speed) == 56);
static_assert(offsetof(FSH_USERDATA, latitude) == 60);
static_assert(offsetof(FSH_USERDATA, longitude) == 64);
static_assert(offsetof(FSH_USERDATA, time) == 68);

// The recording pipeline's status words, sent as the alive message.
struct RECORD_STATUS_VAR {
  uint32_t general;
  uint32_t channel[3];             // one per video channel
};
static_assert(sizeof(RECORD_STATUS_VAR) == 16, "RECORD_STATUS_VAR crosses programs");
static_assert(offsetof(RECORD_STATUS_VAR, channel) == 4);
