// Network records: the stream description that corlink writes and corvad
// and correx pass on, and the phone app's settings and Wi-Fi credentials.
// Texts are zero-terminated and zero-padded.
#pragma once
#include <cstddef>
#include <cstdint>

struct NETWORK_STREAM_INFO {
  char ipaddress[32];
  int32_t port;
  char interface[16];
  char mount[16];
  char path[96];          // folder of a recorded file
  char name[96];          // file name of a recorded file
  uint8_t reserved260[12];
  int32_t video;          // video channel
  char encoder[32];       // four-character code
  int32_t width;
  int32_t height;
  int32_t bitrate;
  int32_t fps;
  int32_t audio;
  uint8_t reserved328[52];
  uint32_t playlist;      // play-list handle of correx's own process, 0 for none
  char ssid[48];          // quoted form
  char wpapsk[48];        // quoted form
};
static_assert(sizeof(NETWORK_STREAM_INFO) == 480, "NETWORK_STREAM_INFO crosses programs");
static_assert(offsetof(NETWORK_STREAM_INFO, ipaddress) == 0);
static_assert(offsetof(NETWORK_STREAM_INFO, port) == 32);
static_assert(offsetof(NETWORK_STREAM_INFO, interface) == 36);
static_assert(offsetof(NETWORK_STREAM_INFO, mount) == 52);
static_assert(offsetof(NETWORK_STREAM_INFO, path) == 68);
static_assert(offsetof(NETWORK_STREAM_INFO, name) == 164);
static_assert(offsetof(NETWORK_STREAM_INFO, video) == 272);
static_assert(offsetof(NETWORK_STREAM_INFO, encoder) == 276);
static_assert(offsetof(NETWORK_STREAM_INFO, width) == 308);
static_assert(offsetof(NETWORK_STREAM_INFO, height) == 312);
static_assert(offsetof(NETWORK_STREAM_INFO, bitrate) == 316);
static_assert(offsetof(NETWORK_STREAM_INFO, fps) == 320);
static_assert(offsetof(NETWORK_STREAM_INFO, audio) == 324);
static_assert(offsetof(NETWORK_STREAM_INFO, playlist) == 380);
static_assert(offsetof(NETWORK_STREAM_INFO, ssid) == 384);
static_assert(offsetof(NETWORK_STREAM_INFO, wpapsk) == 432);

// The remotely settable device settings. In a set request -1 (integers),
// an empty time and sleepmode 255 mean "unchanged".
struct NETDEVICE_CONFIG {
  int32_t videoBitrate;
  int32_t audiorec;
  int32_t audioguide;
  int32_t memoryAssign;
  int32_t speakerVolume;
  int32_t alertevent;
  int32_t voltagelimit;
  int32_t infsensorsen;
  int32_t parksensorsen;
  int32_t language;
  int32_t parkrectime;
  int32_t parkmode;
  int32_t frontmotionsensoren;
  int32_t rearmotionsensoren;
  int32_t timelapse;
  int32_t drvtimelapse;
  int32_t ldws;
  int32_t stopngo;
  int32_t secureled;
  int32_t speedunit;
  int32_t timeregion;
  int32_t wifionauto;
  int32_t summertime;
  int32_t hdr;
  int32_t safetycam;
  char time[32];          // "YYYY-MM-DD hh:mm:ss"
  uint8_t sleepmode;
  uint8_t pad133[3];
};
static_assert(sizeof(NETDEVICE_CONFIG) == 136, "NETDEVICE_CONFIG crosses programs");
static_assert(offsetof(NETDEVICE_CONFIG, videoBitrate) == 0);
static_assert(offsetof(NETDEVICE_CONFIG, audiorec) == 4);
static_assert(offsetof(NETDEVICE_CONFIG, audioguide) == 8);
static_assert(offsetof(NETDEVICE_CONFIG, memoryAssign) == 12);
static_assert(offsetof(NETDEVICE_CONFIG, speakerVolume) == 16);
static_assert(offsetof(NETDEVICE_CONFIG, alertevent) == 20);
static_assert(offsetof(NETDEVICE_CONFIG, voltagelimit) == 24);
static_assert(offsetof(NETDEVICE_CONFIG, infsensorsen) == 28);
static_assert(offsetof(NETDEVICE_CONFIG, parksensorsen) == 32);
static_assert(offsetof(NETDEVICE_CONFIG, language) == 36);
static_assert(offsetof(NETDEVICE_CONFIG, parkrectime) == 40);
static_assert(offsetof(NETDEVICE_CONFIG, parkmode) == 44);
static_assert(offsetof(NETDEVICE_CONFIG, frontmotionsensoren) == 48);
static_assert(offsetof(NETDEVICE_CONFIG, rearmotionsensoren) == 52);
static_assert(offsetof(NETDEVICE_CONFIG, timelapse) == 56);
static_assert(offsetof(NETDEVICE_CONFIG, drvtimelapse) == 60);
static_assert(offsetof(NETDEVICE_CONFIG, ldws) == 64);
static_assert(offsetof(NETDEVICE_CONFIG, stopngo) == 68);
static_assert(offsetof(NETDEVICE_CONFIG, secureled) == 72);
static_assert(offsetof(NETDEVICE_CONFIG, speedunit) == 76);
static_assert(offsetof(NETDEVICE_CONFIG, timeregion) == 80);
static_assert(offsetof(NETDEVICE_CONFIG, wifionauto) == 84);
static_assert(offsetof(NETDEVICE_CONFIG, summertime) == 88);
static_assert(offsetof(NETDEVICE_CONFIG, hdr) == 92);
static_assert(offsetof(NETDEVICE_CONFIG, safetycam) == 96);
static_assert(offsetof(NETDEVICE_CONFIG, time) == 100);
static_assert(offsetof(NETDEVICE_CONFIG, sleepmode) == 132);

// New access-point credentials from the phone; an empty field keeps the
// configured value.
struct NETDEVICE_NETCONFIG {
  char ssid[48];
  char password[48];
};
static_assert(sizeof(NETDEVICE_NETCONFIG) == 96, "NETDEVICE_NETCONFIG crosses programs");
static_assert(offsetof(NETDEVICE_NETCONFIG, ssid) == 0);
static_assert(offsetof(NETDEVICE_NETCONFIG, password) == 48);
