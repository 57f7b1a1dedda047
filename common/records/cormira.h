// Records that corvis sends to the playback program cormira (and cormira
// returns as its status), and the file removal request for correx.
// Writers clear a record before filling it; texts are zero-terminated.
#pragma once
#include <cstddef>
#include <cstdint>

struct CORMIRA_ZOOM {
  int32_t zoomStep;    // 0 none, 1 and 2 the two enlargements
  int32_t pip;         // layout code of the zoomed picture
  int32_t x;           // zoom window in the source picture, pixels
  int32_t y;
  int32_t sw;          // source size
  int32_t sh;
  int32_t dw;          // destination size
  int32_t dh;
  int32_t lw;          // view size
  int32_t lh;
};
static_assert(sizeof(CORMIRA_ZOOM) == 40, "CORMIRA_ZOOM crosses programs");
static_assert(offsetof(CORMIRA_ZOOM, pip) == 4);
static_assert(offsetof(CORMIRA_ZOOM, x) == 8);
static_assert(offsetof(CORMIRA_ZOOM, y) == 12);
static_assert(offsetof(CORMIRA_ZOOM, sw) == 16);
static_assert(offsetof(CORMIRA_ZOOM, sh) == 20);
static_assert(offsetof(CORMIRA_ZOOM, dw) == 24);
static_assert(offsetof(CORMIRA_ZOOM, dh) == 28);
static_assert(offsetof(CORMIRA_ZOOM, lw) == 32);
static_assert(offsetof(CORMIRA_ZOOM, lh) == 36);

// Play request (from corvis) and player status (from cormira).
struct CORMIRA_INFO {
  char version[10];
  char filePath[4][64];
  uint8_t pad266[2];
  int32_t playFileType;  // 0 video, 1 snapshot picture
  int32_t playStatus;    // 0 stopped, 1 playing, 2 paused; -1 in a screen's first request
  int32_t playTime;      // ms
  int32_t totalTime;     // ms
  int32_t playSpeed;     // -4..4
  int32_t chNum;
  int32_t chWidth[4];
  int32_t chHeight[4];
  int32_t pipPos;        // 0-3
  int32_t pipType;       // 0-13
  int32_t errorStatus;   // 0 none, 1 missing file, 2 player failure
  uint8_t reserved336[4];
  CORMIRA_ZOOM zoom;
};
static_assert(sizeof(CORMIRA_INFO) == 380, "CORMIRA_INFO crosses programs");
static_assert(offsetof(CORMIRA_INFO, version) == 0);
static_assert(offsetof(CORMIRA_INFO, filePath) == 10);
static_assert(offsetof(CORMIRA_INFO, playFileType) == 268);
static_assert(offsetof(CORMIRA_INFO, playStatus) == 272);
static_assert(offsetof(CORMIRA_INFO, playTime) == 276);
static_assert(offsetof(CORMIRA_INFO, totalTime) == 280);
static_assert(offsetof(CORMIRA_INFO, playSpeed) == 284);
static_assert(offsetof(CORMIRA_INFO, chNum) == 288);
static_assert(offsetof(CORMIRA_INFO, chWidth) == 292);
static_assert(offsetof(CORMIRA_INFO, chHeight) == 308);
static_assert(offsetof(CORMIRA_INFO, pipPos) == 324);
static_assert(offsetof(CORMIRA_INFO, pipType) == 328);
static_assert(offsetof(CORMIRA_INFO, errorStatus) == 332);
static_assert(offsetof(CORMIRA_INFO, zoom) == 340);

// Capture request: the path of the JPEG picture to write.
struct CORMIRA_CAPTURE {
  char path[256];
};
static_assert(sizeof(CORMIRA_CAPTURE) == 256, "CORMIRA_CAPTURE crosses programs");

// File removal request for correx.
struct REMOVE_FILE_INFO {
  int32_t type;          // storage kind; 32 marks a snapshot
  int32_t ch;
  char path[128];
};
static_assert(sizeof(REMOVE_FILE_INFO) == 136, "REMOVE_FILE_INFO crosses programs");
static_assert(offsetof(REMOVE_FILE_INFO, ch) == 4);
static_assert(offsetof(REMOVE_FILE_INFO, path) == 8);
