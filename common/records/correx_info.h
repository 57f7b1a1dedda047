// The recording configuration and status record. corvad fills it and sends
// it whole with every command on queue 4000; correx returns its own copy
// with its reports on queue 1000. Natural alignment, no packing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/sdcard.h"
#include "records/wire_time.h"

// Per-channel arrays are indexed by video channel: 0 front, 1-3 rear.
struct CORREX_TIMELAPSE {
  uint8_t timelapseDrive;              // >0 time-lapse
  uint8_t timelapsePark;               // 0 motion-triggered, >0 time-lapse
  // Each setting is a drive array followed by its park twin. Rear channel 3's drive capture rate
  // is timelapseDriveCapFPS[3], which is byte 61 of CORREX_INFO.
  uint8_t timelapseDriveCapFPS[4];
  uint8_t timelapseParkCapFPS[4];
  uint8_t timelapseDriveEncFPS[4];
  uint8_t timelapseParkEncFPS[4];
  uint8_t timelapseDrivePlayFPS[4];
  uint8_t timelapseParkPlayFPS[4];
  uint8_t timelapseDriveGOP[4];
  uint8_t timelapseParkGOP[4];
  uint8_t timelapseDrivePCnt[4];
  uint8_t timelapseParkPCnt[4];
  // The two flags and ten four-byte arrays end at 42. These bytes name the gap that alignment
  // needs before the int at 44, so the layout has no hidden padding.
  uint8_t pad42[2];
  int32_t timelapseDriveDuration;
  int32_t timelapseParkDuration;
};
static_assert(sizeof(CORREX_TIMELAPSE) == 52);

// The front has no enable flag: a zero sensitivity is what turns it off. The rear has one enable
// byte for the group and a sensitivity for each camera.
struct CORREX_MOTION {
  uint8_t frontMotionSense;            // 0: front motion events off
  uint8_t pad1[3];
  int32_t frontMotionParam[2];
  uint8_t rearMotionEnable;
  // Three entries with no front one, so the index is not the video channel number that the
  // four-entry arrays use. Index 3 would already be the first byte of rearMotionParam.
  uint8_t rearMotionSense[3];          // per rear camera; 0 off
  int32_t rearMotionParam[3][2];
};
static_assert(sizeof(CORREX_MOTION) == 40);

// Only one rear value is carried per mode, whereas frame rates and resolutions have an entry for
// each channel.
struct CORREX_BITRATE {
  int32_t driveFrontBitrate;
  int32_t driveRearBitrate;
  int32_t parkFrontBitrate;
  int32_t parkRearBitrate;
};
static_assert(sizeof(CORREX_BITRATE) == 16);

// Bytes only, so a rate cannot exceed 255. The total of 16 is a multiple of four, which lets the
// int arrays of the resolution block follow without a gap.
struct CORREX_FPS {
  uint8_t driveCapFPS[4];
  uint8_t parkCapFPS[4];
  uint8_t driveEncFPS[4];
  uint8_t parkEncFPS[4];
};
static_assert(sizeof(CORREX_FPS) == 16);

// The capture size is not split by mode, only the encoded size is, so drive and park recording
// start from the same captured picture dimensions.
struct CORREX_RESOLUTION {
  int32_t captureWidth[4];
  int32_t captureHeight[4];
  int32_t driveEncWidth[4];
  int32_t driveEncHeight[4];
  int32_t parkEncWidth[4];
  int32_t parkEncHeight[4];
};
static_assert(sizeof(CORREX_RESOLUTION) == 96);

// Fixed file sizes per channel.
struct CORREX_FIXED_SIZE {
  // Six kinds of four channels each: kind k and channel c lie at 280 + 16k + 4c in CORREX_INFO.
  // The park size of channel 2 is therefore at 280 + 32 + 8 = 320.
  int32_t fixedDrv[4];
  int32_t fixedEvt[4];
  int32_t fixedPark[4];
  int32_t fixedUser[4];
  int32_t fixedJpeg[4];
  int32_t fixedParkEvt[4];
};
static_assert(sizeof(CORREX_FIXED_SIZE) == 96);

// Storage split and kind enables of one SD card.
struct CORREX_SD_RATIO {
  int32_t ratioDrive;                  // percent of the card
  int32_t ratioPark;
  int32_t ratioEvent;
  int32_t ratioManual;
  int32_t numManual;
  int32_t numEventJpeg;
  int32_t numUserJpeg;
  int32_t reserved28;                  // carried unchanged
  uint8_t infEnable;                   // drive files
  uint8_t evtEnable;                   // event files
  uint8_t parkEnable;                  // park files, and so motion events
  uint8_t userEnable;                  // manual files
  uint8_t ejpegEnable;                 // event JPEG
  uint8_t ujpegEnable;                 // user JPEG, snapshots
  // Rounds 38 up to 40 so that the ints of the second card's entry stay aligned in the sdRatio
  // array.
  uint8_t pad38[2];
};
static_assert(sizeof(CORREX_SD_RATIO) == 40);
static_assert(offsetof(CORREX_SD_RATIO, numUserJpeg) == 24);
static_assert(offsetof(CORREX_SD_RATIO, infEnable) == 32);
static_assert(offsetof(CORREX_SD_RATIO, ujpegEnable) == 37);

// One display window of the picture-in-picture layout.
struct CORREX_PIP_RECT {
  int32_t startx;
  int32_t starty;
  int32_t width;
  int32_t height;
  int32_t enable;
  int32_t flip;                        // carried unchanged by corvad
  int32_t top;                         // drawing order
  int32_t lr;
  int32_t zoom;                        // carried unchanged by corvad
};
static_assert(sizeof(CORREX_PIP_RECT) == 36);

struct CORREX_PIP {
  uint8_t pipType;                     // 3 = live-only layout
  uint8_t pipPosition;
  uint8_t pad2[2];
  CORREX_PIP_RECT front;
  // Entries are 36 bytes apart, starting at 560 in CORREX_INFO. The last one begins at 632 and
  // ends at 668, exactly where adasParam starts.
  CORREX_PIP_RECT rear[3];
};
static_assert(sizeof(CORREX_PIP) == 148);

struct CORREX_ADAS_PARAM {
  int32_t ldwsLeftAngle;               // region offset, the settings' Y value
  int32_t ldwsRightAngle;              // region offset, the settings' X value
  int32_t heightOffset_init;           // region ratio
  int32_t vertex_box_vgap;
  int32_t vertex_box_hgap;
  // Both sensitivities share this byte, so changing one must keep the other four bits. The value
  // 0x23, for example, carries a 2 and a 3.
  uint8_t ldwsDebug;                   // two 4-bit lane-departure sensitivities
  uint8_t pad21[3];
  int32_t bonnetY;
  int32_t centerX;
  uint8_t stopngoDebug;                // vehicle type
  // Unlike the settings around it, this is a momentary request. As the record goes out whole with
  // each command, a 1 left here would accompany unrelated commands too.
  uint8_t regionMove;                  // 1 only inside a region command; the recorder clears it
  uint8_t pad34[2];
};
static_assert(sizeof(CORREX_ADAS_PARAM) == 36);

// Both sides read members by position, so inserting, resizing or reordering one changes the
// meaning of everything after it for a program not rebuilt with the same header. The largest
// alignment is four, since 772 is not a multiple of eight, and no member shown is a pointer or a
// long. At 772 bytes the record leaves 28 of a message's 800 data bytes for growth.
struct CORREX_INFO {
  char version[12];                    // the recorder's version text
  int32_t recordMode;                  // 0 drive, 1 park, 2 live
  int32_t realParkMode;
  // Three states, so compare with 1 to ask whether recording runs: a plain truth test would also
  // accept the -1 of a recorder that has not reported.
  int32_t recordStatus;                // 1 recording, 0 stopped, -1 not yet reported
  int32_t eventStatus;                 // 0 none, 1 G-sensor, 2 motion, 3 manual
  int32_t snapshotStatus;              // 4 while a JPEG is taken
  uint8_t fixedSizeSelect;
  uint8_t pad33[3];
  uint8_t rearTotal;                   // connected rear cameras, 0-3
  uint8_t rearConnect[3];
  // With the first and third rear cameras connected, rearTotal is 2 and this holds 1, 0, 2. The
  // array position is the camera and the value its rank, so subtract one before using the value as
  // an index.
  uint8_t rearIndex[3];                // 1-based order among the connected, 0 absent
  uint8_t pad43;
  // Absence is -1 here but 0 in rearIndex, so clearing the record does not by itself mark a
  // camera's resolution as absent.
  int32_t rearResolution[3];           // -1 when absent
  CORREX_TIMELAPSE timelapse;
  CORREX_MOTION motion;
  uint8_t memoryManage;
  uint8_t pad149[3];
  CORREX_BITRATE bitrate;
  CORREX_FPS fps;
  CORREX_RESOLUTION resolution;
  CORREX_FIXED_SIZE fixedSize;
  int32_t fileDuration[11];
  int32_t userDataRate;                // sensor samples per second
  uint8_t userDataEnable;
  // A cleared record means km/h, because values other than 1 and 2 fall to that case.
  uint8_t speedUnit;                   // 1 mph, 2 no speed, other km/h
  uint8_t fixedEnable;
  uint8_t pad427;
  CORREX_SD_RATIO sdRatio[2];          // 0 = first card, 1 = second card
  int32_t reserved508[2];              // carried unchanged
  uint8_t tempOn;
  // Five function bits, so 0x1F has them all on. Test single bits rather than comparing the whole
  // byte.
  uint8_t adas;                        // driver-assistance function bits 0-4
  uint8_t offReason;
  uint8_t pad519;
  CORREX_PIP pip;
  CORREX_ADAS_PARAM adasParam;
  // The two bytes must stay adjacent and in this order, at an even offset, for the 16-bit read. On
  // a little-endian processor volume 5 with mute 1 reads as 0x0105.
  uint8_t micVolume;                   // read with micMute as one 16-bit word
  uint8_t micMute;
  uint8_t pad706[2];
  // Defined in another header, yet its size matters here: the assertions at 708 and 720 hold it to
  // 12 bytes.
  SD_INFO sdInfo;                      // sizes of the first card
  uint8_t returnMute;                  // 0 normal, 1 no start prompt, 16 restart after an error
  // The combined bytes occupy 721 to 723, which is not a word boundary, so moving or separating
  // one of them would change the image-mode value.
  uint8_t nightVision;                 // read with the next two bytes as one image-mode word
  uint8_t imageFlag;
  uint8_t wdr;
  uint8_t gpsSense;
  uint8_t pad725[3];
  // Takes the last 44 bytes, 728 to 772. The C library's own struct tm would not do, as its size
  // differs between 32-bit and 64-bit Linux.
  WIRE_TM rtcTm;
};
static_assert(sizeof(CORREX_INFO) == 772, "CORREX_INFO crosses programs");
// IpcMakeMessage cuts a payload at 800 bytes without reporting it, so a larger record would
// silently lose its tail, starting with the clock.
static_assert(sizeof(CORREX_INFO) <= 800, "CORREX_INFO fits one message");
// The size check alone would miss two members of equal size changing places; these offsets catch
// that.
static_assert(offsetof(CORREX_INFO, version) == 0);
static_assert(offsetof(CORREX_INFO, recordMode) == 12);
static_assert(offsetof(CORREX_INFO, realParkMode) == 16);
static_assert(offsetof(CORREX_INFO, recordStatus) == 20);
static_assert(offsetof(CORREX_INFO, eventStatus) == 24);
static_assert(offsetof(CORREX_INFO, snapshotStatus) == 28);
static_assert(offsetof(CORREX_INFO, fixedSizeSelect) == 32);
static_assert(offsetof(CORREX_INFO, rearTotal) == 36);
static_assert(offsetof(CORREX_INFO, rearConnect) == 37);
static_assert(offsetof(CORREX_INFO, rearIndex) == 40);
static_assert(offsetof(CORREX_INFO, rearResolution) == 44);
// Offsets inside a nested record are its start plus the member's own offset, so
// timelapseDriveDuration is at 56 + 44 = 100. A change in a nested record thus fails here as well
// as in its own size check.
static_assert(offsetof(CORREX_INFO, timelapse.timelapseDrive) == 56);
static_assert(offsetof(CORREX_INFO, timelapse.timelapsePark) == 57);
static_assert(offsetof(CORREX_INFO, timelapse.timelapseDriveCapFPS) == 58);
static_assert(offsetof(CORREX_INFO, timelapse.timelapseParkCapFPS) == 62);
static_assert(offsetof(CORREX_INFO, timelapse.timelapseDriveEncFPS) == 66);
static_assert(offsetof(CORREX_INFO, timelapse.timelapseParkEncFPS) == 70);
static_assert(offsetof(CORREX_INFO, timelapse.timelapseDrivePlayFPS) == 74);
static_assert(offsetof(CORREX_INFO, timelapse.timelapseParkPlayFPS) == 78);
static_assert(offsetof(CORREX_INFO, timelapse.timelapseDriveGOP) == 82);
static_assert(offsetof(CORREX_INFO, timelapse.timelapseParkGOP) == 86);
static_assert(offsetof(CORREX_INFO, timelapse.timelapseDrivePCnt) == 90);
static_assert(offsetof(CORREX_INFO, timelapse.timelapseParkPCnt) == 94);
static_assert(offsetof(CORREX_INFO, timelapse.timelapseDriveDuration) == 100);
static_assert(offsetof(CORREX_INFO, timelapse.timelapseParkDuration) == 104);
static_assert(offsetof(CORREX_INFO, motion.frontMotionSense) == 108);
static_assert(offsetof(CORREX_INFO, motion.frontMotionParam) == 112);
static_assert(offsetof(CORREX_INFO, motion.rearMotionEnable) == 120);
static_assert(offsetof(CORREX_INFO, motion.rearMotionSense) == 121);
static_assert(offsetof(CORREX_INFO, motion.rearMotionParam) == 124);
static_assert(offsetof(CORREX_INFO, memoryManage) == 148);
static_assert(offsetof(CORREX_INFO, bitrate.driveFrontBitrate) == 152);
static_assert(offsetof(CORREX_INFO, bitrate.driveRearBitrate) == 156);
static_assert(offsetof(CORREX_INFO, bitrate.parkFrontBitrate) == 160);
static_assert(offsetof(CORREX_INFO, bitrate.parkRearBitrate) == 164);
static_assert(offsetof(CORREX_INFO, fps.driveCapFPS) == 168);
static_assert(offsetof(CORREX_INFO, fps.parkCapFPS) == 172);
static_assert(offsetof(CORREX_INFO, fps.driveEncFPS) == 176);
static_assert(offsetof(CORREX_INFO, fps.parkEncFPS) == 180);
static_assert(offsetof(CORREX_INFO, resolution.captureWidth) == 184);
static_assert(offsetof(CORREX_INFO, resolution.captureHeight) == 200);
static_assert(offsetof(CORREX_INFO, resolution.driveEncWidth) == 216);
static_assert(offsetof(CORREX_INFO, resolution.driveEncHeight) == 232);
static_assert(offsetof(CORREX_INFO, resolution.parkEncWidth) == 248);
static_assert(offsetof(CORREX_INFO, resolution.parkEncHeight) == 264);
static_assert(offsetof(CORREX_INFO, fixedSize.fixedDrv) == 280);
static_assert(offsetof(CORREX_INFO, fixedSize.fixedEvt) == 296);
static_assert(offsetof(CORREX_INFO, fixedSize.fixedPark) == 312);
static_assert(offsetof(CORREX_INFO, fixedSize.fixedUser) == 328);
static_assert(offsetof(CORREX_INFO, fixedSize.fixedJpeg) == 344);
static_assert(offsetof(CORREX_INFO, fixedSize.fixedParkEvt) == 360);
static_assert(offsetof(CORREX_INFO, fileDuration) == 376);
// Pinning single entries fixes the element width as well as the start: 376 + 2 * 4 = 384.
static_assert(offsetof(CORREX_INFO, fileDuration[2]) == 384);
static_assert(offsetof(CORREX_INFO, fileDuration[3]) == 388);
static_assert(offsetof(CORREX_INFO, fileDuration[5]) == 396);
static_assert(offsetof(CORREX_INFO, fileDuration[6]) == 400);
static_assert(offsetof(CORREX_INFO, fileDuration[7]) == 404);
static_assert(offsetof(CORREX_INFO, fileDuration[8]) == 408);
static_assert(offsetof(CORREX_INFO, userDataRate) == 420);
static_assert(offsetof(CORREX_INFO, userDataEnable) == 424);
static_assert(offsetof(CORREX_INFO, speedUnit) == 425);
static_assert(offsetof(CORREX_INFO, fixedEnable) == 426);
static_assert(offsetof(CORREX_INFO, sdRatio[0]) == 428);
static_assert(offsetof(CORREX_INFO, sdRatio[1]) == 468);
static_assert(offsetof(CORREX_INFO, reserved508) == 508);
static_assert(offsetof(CORREX_INFO, tempOn) == 516);
static_assert(offsetof(CORREX_INFO, adas) == 517);
static_assert(offsetof(CORREX_INFO, offReason) == 518);
static_assert(offsetof(CORREX_INFO, pip.pipType) == 520);
static_assert(offsetof(CORREX_INFO, pip.pipPosition) == 521);
static_assert(offsetof(CORREX_INFO, pip.front) == 524);
static_assert(offsetof(CORREX_INFO, pip.rear) == 560);
static_assert(offsetof(CORREX_INFO, adasParam.ldwsLeftAngle) == 668);
static_assert(offsetof(CORREX_INFO, adasParam.ldwsRightAngle) == 672);
static_assert(offsetof(CORREX_INFO, adasParam.heightOffset_init) == 676);
static_assert(offsetof(CORREX_INFO, adasParam.vertex_box_vgap) == 680);
static_assert(offsetof(CORREX_INFO, adasParam.vertex_box_hgap) == 684);
static_assert(offsetof(CORREX_INFO, adasParam.ldwsDebug) == 688);
static_assert(offsetof(CORREX_INFO, adasParam.bonnetY) == 692);
static_assert(offsetof(CORREX_INFO, adasParam.centerX) == 696);
static_assert(offsetof(CORREX_INFO, adasParam.stopngoDebug) == 700);
static_assert(offsetof(CORREX_INFO, adasParam.regionMove) == 701);
static_assert(offsetof(CORREX_INFO, micVolume) == 704);
static_assert(offsetof(CORREX_INFO, micMute) == 705);
static_assert(offsetof(CORREX_INFO, sdInfo) == 708);
static_assert(offsetof(CORREX_INFO, returnMute) == 720);
static_assert(offsetof(CORREX_INFO, nightVision) == 721);
static_assert(offsetof(CORREX_INFO, imageFlag) == 722);
static_assert(offsetof(CORREX_INFO, wdr) == 723);
static_assert(offsetof(CORREX_INFO, gpsSense) == 724);
static_assert(offsetof(CORREX_INFO, rtcTm) == 728);
