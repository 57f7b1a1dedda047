// In-process messages of the recorder: type 200 for RecordThread, type 100
// for the main thread. They never leave the process.
#pragma once
#include <cstdint>

constexpr int32_t RECORD_MSG_TYPE_SYSTEM = 100;
constexpr int32_t RECORD_MSG_TYPE_RECORD = 200;
// Key of the in-process queue.
constexpr int RECORD_SYSTEM_MESSAGE_KEY = 67896789;

// Main thread.
constexpr int32_t RECORD_MSG_ID_SYSTEM_EXIT = 101;

// RecordThread. The list is written once; the enum and the name table of the
// log lines come from it.
#define RECORD_MSG_IDS(X)                                        \
  X(ENCODING_START, 201)                                         \
  X(ENCODING_STOP, 202)                                          \
  X(ENCODING_SLEEP_STOP, 203)                                    \
  X(ENCODING_DRIVE_START, 204)                                   \
  X(ENCODING_PARK_START, 205)                                    \
  X(ENCODING_POWEROFF_STOP, 206)                                 \
  X(ENCODING_RESTART, 207)                                       \
  X(ENCODING_LIVE_START, 208)                                    \
  X(ENCODING_LIVE_STOP, 209)                                     \
  X(ENCODING_PARK_TO_DRIVE, 210)                                 \
  X(ENCODING_DRIVE_TO_PARK, 211)                                 \
  X(ENCODING_PARK_SAVE_START, 212)                               \
  X(ENCODING_DRIVE_RESTART, 213)                                 \
  X(ENCODING_PARK_RESTART, 214)                                  \
  X(ENCODING_CLOCK_UP, 215)                                      \
  X(ENCODING_CLOCK_DOWN, 216)                                    \
  X(ENCODING_PARK_TIMELAPSE_LOOP_RECORDING_STOP, 217)            \
  X(ENCODING_DRIVE_RECORD_TO_READY, 218)                         \
  X(ENCODING_DRIVE_READY_TO_RECORD, 219)                         \
  X(ENCODING_MOTION_RECORD_TO_READY, 220)                        \
  X(ENCODING_MOTION_READY_TO_RECORD, 221)                        \
  X(ENCODING_TIMELAPSE_RECORD_TO_READY, 222)                     \
  X(ENCODING_TIMELAPSE_READY_TO_RECORD, 223)                     \
  X(NO_ENCODING_LIVE_START, 224)                                 \
  X(NO_ENCODING_LIVE_STOP, 225)                                  \
  X(ENCODING_GSENSOR, 226)                                       \
  X(ENCODING_MANUAL, 227)                                        \
  X(ENCODING_MOTION, 228)                                        \
  X(ENCODING_SNAPSHOT, 229)                                      \
  X(ENCODING_HIGH_PRIORITY_GSENSOR, 230)                         \
  X(ENCODING_HIGH_PRIORITY_MANUAL, 231)                          \
  X(ENCODING_TIMELAPSE_NEXT_FILE, 232)                           \
  X(ENCODING_EVENT_STOP, 233)                                    \
  X(ENCODING_PARKEVTAI, 234)                                     \
  X(ENCODING_PIP_TYPE_CHANGE, 235)                               \
  X(ENCODING_PIP_POSITION_CHANGE, 236)                           \
  X(ENCODING_LIVE_DISPLAY_STOP, 238)                             \
  X(ENCODING_LIVE_DISPLAY_START, 239)                            \
  X(ENCODING_AUDIO_ENCODER_SET, 240)                             \
  X(ENCODING_PREVIEW_ON, 241)                                    \
  X(ENCODING_PREVIEW_OFF, 242)                                   \
  X(AUTO_START_STOP, 243)                                        \
  X(AUTO_EVENT, 244)                                             \
  X(AUTO_DRIVE_PARK, 245)                                        \
  X(ENCODING_LDWS_SCALE, 246)                                    \
  X(ENCODING_STOPNGO_SCALE, 247)                                 \
  X(ENCODING_LDWS_START, 248)                                    \
  X(ENCODING_LDWS_STOP, 249)                                     \
  X(ENCODING_STOPNGO_START, 250)                                 \
  X(ENCODING_STOPNGO_STOP, 251)                                  \
  X(ENCODING_ADAS_STOP, 252)                                     \
  X(ENCODING_FILE_REMOVE, 253)                                   \
  X(SD_INDEX_FULL, 254)                                          \
  X(ENCODING_JPEG_CAPTURE, 255)                                  \
  X(ENTER_SLEEP, 256)                                            \
  X(EXIT_SLEEP, 257)                                             \
  X(WIFI_LIVE_CHANGE, 258)                                       \
  X(NETWORK_SESSION_RESET, 259)                                  \
  X(ADAS_FRONT_REGION, 260)                                      \
  X(ADAS_REAR_REGION, 261)

#define RECORD_MSG_ENUM_ENTRY(name, value) RECORD_MSG_ID_CORREX_##name = value,
enum RECORD_MSG_ID : int32_t { RECORD_MSG_IDS(RECORD_MSG_ENUM_ENTRY) };
#undef RECORD_MSG_ENUM_ENTRY

// Ends the receiving thread (queue 4000 and RecordThread alike).
constexpr int32_t RECORD_MSG_ID_EXIT = -1;

// "ENCODING_START" for 201; nullptr for an id without a name.
const char* RecordMsgName(int32_t id);
