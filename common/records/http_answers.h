// Fixed records of the phone app's synchronous requests: corvad's answers
// on queue 7000 and the request payloads that have the same layout. Field
// names are the keys under which correx hands them to the phone app. Every
// byte that no field uses is 0; texts are zero-terminated and zero-padded.
#pragma once
#include <cstddef>
#include <cstdint>

// Answer 7001, also the payload of request 1172.
struct NET_INFORMATION {
  char name[32];
  char company[32];
  char model[32];
  char version[32];
  char osversion[32];
  char protocol[32];
  char vchannels[4];
  char macaddress[32];
  char ongpsver[16];
  char ssid[48];
  char netpasswd[48];
};
static_assert(sizeof(NET_INFORMATION) == 340, "NET_INFORMATION crosses programs");
static_assert(offsetof(NET_INFORMATION, company) == 32);
static_assert(offsetof(NET_INFORMATION, model) == 64);
static_assert(offsetof(NET_INFORMATION, version) == 96);
static_assert(offsetof(NET_INFORMATION, osversion) == 128);
static_assert(offsetof(NET_INFORMATION, protocol) == 160);
static_assert(offsetof(NET_INFORMATION, vchannels) == 192);
static_assert(offsetof(NET_INFORMATION, macaddress) == 196);
static_assert(offsetof(NET_INFORMATION, ongpsver) == 228);
static_assert(offsetof(NET_INFORMATION, ssid) == 244);
static_assert(offsetof(NET_INFORMATION, netpasswd) == 292);

// Answer 7003.
struct NET_STATUS {
  int32_t bootcount;      // not read by correx
  int32_t recmode;
  int32_t gpsstatus;
  int32_t voltage;        // hundredths of a volt
  int32_t temperature;
  int32_t g_sensor_x;     // hundredths of a g
  int32_t g_sensor_y;
  int32_t g_sensor_z;
  int32_t rearcam;
  char ongpsver[16];
  char ssid[48];
  int32_t drivemode;
};
static_assert(sizeof(NET_STATUS) == 104, "NET_STATUS crosses programs");
static_assert(offsetof(NET_STATUS, recmode) == 4);
static_assert(offsetof(NET_STATUS, gpsstatus) == 8);
static_assert(offsetof(NET_STATUS, voltage) == 12);
static_assert(offsetof(NET_STATUS, temperature) == 16);
static_assert(offsetof(NET_STATUS, g_sensor_x) == 20);
static_assert(offsetof(NET_STATUS, g_sensor_y) == 24);
static_assert(offsetof(NET_STATUS, g_sensor_z) == 28);
static_assert(offsetof(NET_STATUS, rearcam) == 32);
static_assert(offsetof(NET_STATUS, ongpsver) == 36);
static_assert(offsetof(NET_STATUS, ssid) == 52);
static_assert(offsetof(NET_STATUS, drivemode) == 100);

// Request 1198 and answer 7004.
struct NET_LDWS_LINE {
  int32_t width;
  int32_t height;
  int32_t horizon_y;
  int32_t bonnet_y;
  int32_t center_x;
};
static_assert(sizeof(NET_LDWS_LINE) == 20, "NET_LDWS_LINE crosses programs");
static_assert(offsetof(NET_LDWS_LINE, horizon_y) == 8);
static_assert(offsetof(NET_LDWS_LINE, bonnet_y) == 12);
static_assert(offsetof(NET_LDWS_LINE, center_x) == 16);

// Request 1200 and answer 7006 with 88 bytes.
struct NET_ADAS {
  int32_t version;        // 2
  int32_t channel;
  int32_t width;
  int32_t height;
  int32_t roi_x;
  int32_t roi_y;
  int32_t roi_w;
  int32_t roi_h;
  int32_t ldws_sense_left;
  int32_t ldws_sense_right;
  int32_t horizon_y;
  int32_t bonnet_y;
  int32_t center_x;
  int32_t rcws_trunk_y;
  int32_t reserved56[8];
};
static_assert(sizeof(NET_ADAS) == 88, "NET_ADAS crosses programs");
static_assert(offsetof(NET_ADAS, channel) == 4);
static_assert(offsetof(NET_ADAS, width) == 8);
static_assert(offsetof(NET_ADAS, height) == 12);
static_assert(offsetof(NET_ADAS, roi_x) == 16);
static_assert(offsetof(NET_ADAS, roi_y) == 20);
static_assert(offsetof(NET_ADAS, roi_w) == 24);
static_assert(offsetof(NET_ADAS, roi_h) == 28);
static_assert(offsetof(NET_ADAS, ldws_sense_left) == 32);
static_assert(offsetof(NET_ADAS, ldws_sense_right) == 36);
static_assert(offsetof(NET_ADAS, horizon_y) == 40);
static_assert(offsetof(NET_ADAS, bonnet_y) == 44);
static_assert(offsetof(NET_ADAS, center_x) == 48);
static_assert(offsetof(NET_ADAS, rcws_trunk_y) == 52);

// Request 1202 and answer 7006 with 56 bytes.
struct NET_ADAS_TRIGGER {
  int32_t version;        // 2
  int32_t cartype;
  int32_t cardir;
  int32_t ldws_on;
  int32_t ldws_speed;
  int32_t fcws_on;
  int32_t fcws_speed;
  int32_t rcws_on;
  int32_t rcws_speed;
  int32_t pcws_on;
  int32_t pcws_speed;
  int32_t fvsa_on;
  int32_t tlds_on;
  int32_t ongps_on;
};
static_assert(sizeof(NET_ADAS_TRIGGER) == 56, "NET_ADAS_TRIGGER crosses programs");
static_assert(offsetof(NET_ADAS_TRIGGER, cartype) == 4);
static_assert(offsetof(NET_ADAS_TRIGGER, cardir) == 8);
static_assert(offsetof(NET_ADAS_TRIGGER, ldws_on) == 12);
static_assert(offsetof(NET_ADAS_TRIGGER, ldws_speed) == 16);
static_assert(offsetof(NET_ADAS_TRIGGER, fcws_on) == 20);
static_assert(offsetof(NET_ADAS_TRIGGER, fcws_speed) == 24);
static_assert(offsetof(NET_ADAS_TRIGGER, rcws_on) == 28);
static_assert(offsetof(NET_ADAS_TRIGGER, rcws_speed) == 32);
static_assert(offsetof(NET_ADAS_TRIGGER, pcws_on) == 36);
static_assert(offsetof(NET_ADAS_TRIGGER, pcws_speed) == 40);
static_assert(offsetof(NET_ADAS_TRIGGER, fvsa_on) == 44);
static_assert(offsetof(NET_ADAS_TRIGGER, tlds_on) == 48);
static_assert(offsetof(NET_ADAS_TRIGGER, ongps_on) == 52);

// The phone's bookmark block, request 1196, passed on to correx as 4059.
// Only the three words below have a meaning.
struct NET_BOOKMARK {
  uint8_t reserved0[128];
  int32_t channel;
  int32_t index;
  int32_t reserved136;
  int32_t offset;
};
static_assert(sizeof(NET_BOOKMARK) == 144, "NET_BOOKMARK crosses programs");
static_assert(offsetof(NET_BOOKMARK, channel) == 128);
static_assert(offsetof(NET_BOOKMARK, index) == 132);
static_assert(offsetof(NET_BOOKMARK, offset) == 140);

// Answer 7009: the result of the waiting request, 0 success, -1 failure.
// (Answer 7002 is the NETDEVICE_CONFIG record.)
struct NET_READY {
  int32_t status;
};
static_assert(sizeof(NET_READY) == 4, "NET_READY crosses programs");
