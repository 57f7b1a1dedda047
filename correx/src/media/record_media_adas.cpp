// Driver assistance in the pipeline: the engine's start and stop control
// blocks, the region moves and the engine's callbacks (the warnings
// themselves belong to the driver-assistance link).
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/record_media.h"
#include "media/record_media_internal.h"
#include "media/record_media_pipeline.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_log.h"

namespace {

// Turns the recorder's driver-assistance settings into control blocks for the engine, and the
// engine's results into warnings for the recorder. The configuration call fills a shared set-up,
// the engine callback keeps the result table and the speed state, and copies of them go out to
// readers, all under one lock. A pipeline start resets the table and the speed state but keeps the
// set-up. The lane and stop-and-go callbacks bypass that state and report directly, only while the
// recorder is driving.
constexpr const char* kWeightFile = "/mnt/blackbox/adas/weight.dat";
// Speeds from which the warnings count, km/h.
constexpr int kLdwsSpeed = 50, kFcwsSpeed = 50, kRcwsSpeed = 30;

// The link's state, shared by the pipeline's threads (the engine's
// callbacks, the overlay's debug line): one lock over the set-up, the
// result table and the speed state.
struct AdasLink {
  std::mutex mu;
  VRKBB_ADAS_SETUP setup{};
  bool tlds = false;  // traffic-light detection on (the debug line shows it)
  // Indexed by the result's channel, 0 front and 1 rear.
  VvrAdasEntry table[2]{};
  // Negative means that the engine was given no speed; 0 is a real speed, standing still.
  int32_t forcedSpeed = -1;
  // Time for which a speed has been known without a break, added up from the front channel's
  // calls.
  int64_t validMs = 0;
  // Time of the last front call that had a speed, or -1 when the wait starts anew.
  int64_t previousMs = -1;
};

AdasLink& Link() {
  static AdasLink a;
  return a;
}

bool RecordDrivingNow() {
  // One lock covers both fields, so status and mode belong to the same moment.
  auto lock = RecordContextLock();
  return RecordCtx().info.recordStatus == 1 && RecordCtx().info.recordMode == 0;
}

}  // namespace

int RECORD_VVR_SetAdasStartStop(int type) {
  VRKBB_ADAS_CONTROL c;
  // The stop types 0, 2 and 4 fill in nothing, so the zeroed block itself is what they send.
  std::memset(&c, 0, sizeof c);
  CORREX_INFO i = RecordInfoSnapshot();
  switch (type) {
    case 1: {
      VVR_LOG(1, "RECORD_VVR_SetAdasStartStop ENCODER_ADS_LDWS_START type:%d\n", type);
      int w = 0, h = 0;
      // The fallback width keeps the divisions below from dividing by zero when the size is not
      // known.
      if (!VvrChannelSize(i, 0, false, &w, &h)) w = 1920;
      c.ldws = 1;
      c.analysisWidth = 480;
      c.analysisHeight = 320;
      c.rate = 15;
      // Scales from camera width to the analysis width of 480: 960 at width 1920 becomes 240.
      // Multiplying first matters, as 480 / 1920 alone is 0 in integers.
      c.region[0] = i.adasParam.ldwsRightAngle * 480 / w;
      c.region[1] = i.adasParam.ldwsLeftAngle * 480 / w;
      c.region[2] = i.adasParam.bonnetY * 480 / w;
      c.region[3] = i.adasParam.centerX * 480 / w;
      break;
    }
    case 3:
      VVR_LOG(1, "RECORD_VVR_SetAdasStartStop ENCODER_ADS_STOPNGO_START type:%d\n", type);
      c.stopngo = 1;
      c.analysisWidth = 480;
      c.analysisHeight = 320;
      std::snprintf(c.weightFile, sizeof c.weightFile, "%s", kWeightFile);
      break;
    case 2: VVR_LOG(1, "RECORD_VVR_SetAdasStartStop ENCODER_ADS_LDWS_STOP type:%d\n", type); break;
    case 4: VVR_LOG(1, "RECORD_VVR_SetAdasStartStop ENCODER_ADS_STOPNGO_STOP type:%d\n", type); break;
    case 0: VVR_LOG(1, "RECORD_VVR_SetAdasStartStop ENCODER_ADS_ALL_STOP type:%d\n", type); break;
    default:
      VVR_LOG(0, "RECORD_VVR_SetAdasStartStop type error. type:%d\n", type);
      return -1;
  }
  VRKBB_HANDLE h = VvrHandle();
  return h ? VRKBB_AdasControl(h, &c) : -1;
}

int RECORD_VVR_ExtAdasMoveRegion(int channel, int vertical, int horizontal, int save, int display) {
  if (channel < 0 || channel > 1) {
    VVR_LOG(0, "%s: Invalid EXT_ADAS region channel (%d)!\n", __func__, channel);
    return -1;
  }
  VRKBB_HANDLE h = VvrHandle();
  // The null test comes first, so the pipeline is not called without a handle; both cases share
  // one message.
  if (h == nullptr || VRKBB_AdasSetProperty(h, channel, vertical, horizontal, save, display) != 0) {
    VVR_LOG(0, "AdasMoveRegion(-x+:%d, -y+:%d) Failed! (Range Over!)", horizontal, vertical);
    return -1;
  }
  VVR_LOG(1, "AdasMoveRegion(ch:%d, -x+:%d, -y+:%d, rst:%d, dsp:%d)", channel, horizontal, vertical, save, display);
  return 0;
}

int RECORD_VVR_ExtAdasConfig(const CORREX_INFO* info) {
  AdasLink& a = Link();
  std::lock_guard<std::mutex> lock(a.mu);
  VRKBB_ADAS_SETUP& s = a.setup;
  // The default model is filled in only while the field is empty, so later calls keep what is
  // there.
  if (s.model[0] == '\0') std::snprintf(s.model, sizeof s.model, "%s", kRecordModel);
  s.wdr = info->wdr;
  s.vertical = info->adasParam.ldwsRightAngle;
  s.horizontal = info->adasParam.ldwsLeftAngle;
  // Bits of the adas byte: 0x13 turns on ldws, fcws and rcws and leaves third off. Bit 0x08 is not
  // part of the set-up and is kept in the link below.
  s.ldws = (info->adas & 0x01) ? 1 : 0;
  s.fcws = (info->adas & 0x02) ? 1 : 0;
  s.third = (info->adas & 0x04) ? 1 : 0;
  s.rcws = (info->adas & 0x10) ? 1 : 0;
  // Each half of the byte holds one side, stored one lower than used: 0x23 gives left 4 and right
  // 3.
  s.sensitivityLeft = (info->adasParam.ldwsDebug & 0x0f) + 1;
  s.sensitivityRight = (info->adasParam.ldwsDebug >> 4) + 1;
  s.mode = info->adasParam.stopngoDebug != 0 ? 2 : 1;
  const int32_t values[6] = {0, 3, 3, 5, 5, 80};
  std::memcpy(s.values, values, sizeof values);
  s.ldwsSpeed = kLdwsSpeed;
  s.fcwsSpeed = kFcwsSpeed;
  s.rcwsSpeed = kRcwsSpeed;
  a.tlds = (info->adas & 0x08) != 0;
  return 0;
}

void VvrAdasReset() {
  AdasLink& a = Link();
  std::lock_guard<std::mutex> lock(a.mu);
  std::memset(a.table, 0, sizeof a.table);
  a.forcedSpeed = -1;
  a.validMs = 0;
  a.previousMs = -1;
}

// Returns a copy, so the caller reads it without the lock and a later configuration does not
// change it.
VRKBB_ADAS_SETUP VvrAdasSetup() {
  AdasLink& a = Link();
  std::lock_guard<std::mutex> lock(a.mu);
  return a.setup;
}

VvrAdasView VvrAdasSnapshot() {
  AdasLink& a = Link();
  std::lock_guard<std::mutex> lock(a.mu);
  VvrAdasView v;
  // The set-up's model need not end in a NUL, and the default is shorter
  // than the field.
  const char* model = a.setup.model[0] != '\0' ? a.setup.model : kRecordModel;
  const size_t n = strnlen(model, sizeof v.model - 1);
  std::memcpy(v.model, model, n);
  v.model[n] = '\0';
  // Copied under the same lock as the rest, so entries, speed and switches belong together.
  std::memcpy(v.entry, a.table, sizeof v.entry);
  v.forcedSpeed = a.forcedSpeed;
  v.tlds = a.tlds;
  v.rcws = a.setup.rcws != 0;
  return v;
}

// Serves two kinds of call. With a result it updates the table, collects warnings and returns 0;
// config is then left alone. Without one it fills config for channel 0 or 1 and returns 1 while
// driving, else disables the engine and returns 0.
int RECORD_VVR_ExtAdasCallback(int channel, VRKBB_ADAS_CONFIG* config, const uint8_t* header,
                               const VRKBB_ADAS_RESULT* result) {
  int64_t now = 0;
  int32_t headerSpeed = -1;
  if (header != nullptr) {
    // The header starts with the time in 8 bytes and has the speed at bytes 10 to 13, so it must
    // hold at least 14. memcpy is used because offset 10 is not aligned for an int32_t.
    std::memcpy(&now, header, sizeof now);
    std::memcpy(&headerSpeed, header + 10, sizeof headerSpeed);
  }
  CORREX_INFO i;
  USERDATA_RECORD sample;
  {
    // The context, media and link locks are taken one after another, not nested, so no lock order
    // arises here.
    auto lock = RecordContextLock();
    i = RecordCtx().info;
    sample = RecordCtx().userData;
  }
  const bool driving = i.recordStatus == 1 && i.recordMode == 0;
  int startType;
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    startType = Vvr().startType;
  }
  struct Report {
    int kind, value;
  };
  // Warnings are gathered under the link's lock and sent after its release.
  std::vector<Report> reports;
  int rc = 0;
  {
    AdasLink& a = Link();
    std::lock_guard<std::mutex> lock(a.mu);
    // The speed: the one the engine was given, else a GPS speed with a fix.
    const int speed = a.forcedSpeed >= 0 ? a.forcedSpeed : (sample.status & 0x04) ? sample.speed : -1;
    if (channel == 0) {
      // Warnings wait for a speed that has held for more than two seconds;
      // a call without one starts the wait again.
      if (speed >= 0) {
        // Calls at 1000, 2000 and 3000 give 0, 1000 and 2000, and the last passes the test for
        // more than 1999. A clock that steps back adds nothing.
        if (a.previousMs >= 0 && now >= a.previousMs) a.validMs += now - a.previousMs;
        a.previousMs = now;
      } else {
        a.validMs = 0;
        a.previousMs = -1;
      }
    }
    if (result != nullptr) {
      const int rch = result->channel;
      if (rch == 0 || rch == 1) {
        VvrAdasEntry& e = a.table[rch];
        // Rear results wait on the same time, which only front calls advance.
        if (result->valid && speed >= 0 && a.validMs > 1999) {
          if (rch != 0) {
            if (result->rcws && speed >= a.setup.rcwsSpeed) {
              VVR_LOG(0, "RCWS: REAR COLLISION WARNING!\n");
              reports.push_back({4, result->rcws});
              e.rcws = result->rcws;
            }
          } else {
            if ((result->ldws == 1 || result->ldws == 2) && speed >= a.setup.ldwsSpeed) {
              VVR_LOG(0, result->ldws == 1 ? "LDWS: LEFT LANE WARNING!\n" : "LDWS: RIGHT LANE WARNING!\n");
              reports.push_back({1, result->ldws});
              e.ldws = result->ldws;
            }
            if (result->fcws != 0 && speed >= a.setup.fcwsSpeed) {
              // 99 means calibrating: the table shows it as 9 and no warning is sent.
              if (result->fcws == 99) {
                VVR_LOG(0, "FCWS: CALIBRATING... (%d)\n", result->fcws);
                e.fcws = 9;
              } else {
                VVR_LOG(0, "FCWS: FRONT COLLISION WARNING! (%d)\n", result->fcws);
                reports.push_back({3, result->fcws});
                e.fcws = result->fcws;
              }
            }
            // Traffic-light and vehicle-start results count only at standstill. Red is logged and
            // kept in the table, while only green is reported.
            if (result->tlds != 0 && speed == 0) {
              if (result->tlds == 1) {
                VVR_LOG(0, "TLDS: TRAFFIC LIGHT! (RED)\n");
              } else if (result->tlds == 2) {
                VVR_LOG(0, "TLDS: TRAFFIC LIGHT! (GREEN)\n");
                reports.push_back({5, 2});
              }
              e.tlds = result->tlds;
            }
            if (result->fvsa != 0 && speed == 0) {
              VVR_LOG(0, "FVSA: FRONT VEHICLE START!\n");
              reports.push_back({2, result->fvsa});
              e.fvsa = result->fvsa;
            }
          }
          e.active = 1;
          // Renewed by each valid result that passes the speed test, even one without a warning.
          e.lastMs = now;
        }
        e.processMs = result->processMs;
        // With the last such result at 5000, one arriving at 8000 clears the entries of both
        // channels.
        if (e.active && now - e.lastMs > 2999) std::memset(a.table, 0, sizeof a.table);
      }
    } else if (channel > 1) {
      VVR_LOG(0, "%s: Invalid ch[%d] for ADAS!\n", __func__, channel);
      if (config) config->enable = 0;
    } else if (config != nullptr) {
      if (!driving) {
        config->enable = 0;
      } else {
        config->speedValid = speed >= 0 ? 1 : 0;
        config->speed = speed >= 0 ? speed : 0;
        // Without a known speed the engine stays disabled, though the call still returns 1.
        config->enable = config->speedValid;
        config->mark = startType == VRKBB_STATUS_READY ? 1 : 0;
        // Stored after config is filled, so it counts from the next call on. It then outranks GPS
        // until VvrAdasReset, as a negative header speed does not clear it.
        if (headerSpeed >= 0) a.forcedSpeed = headerSpeed;
        rc = 1;
      }
    }
  }
  // The link's mutex is free here, so a handler that asks for a snapshot would not deadlock.
  for (const Report& r : reports) RecordADASCall(r.kind, r.value);
  return rc;
}

void RECORD_VVR_RawCallback(int channel, int value) {
  if (!RecordDrivingNow()) return;
  VVR_LOG(1, value == 1   ? "RECORD_VVR_RawCallback. value:LEFT(%d), channel:%d\n"
             : value == 2 ? "RECORD_VVR_RawCallback. value:RIGHT(%d), channel:%d\n"
                          : "RECORD_VVR_RawCallback. value:ETC(%d), channel:%d\n",
          value, channel);
  // Left 1 and right 2 are sent as 2 and 3, since 1 is the code the stop-and-go callback sends.
  if (value == 1 || value == 2) RecordAdasReport(value + 1, channel);
}

void RECORD_VVR_StopNGoCallback(int channel, int value) {
  if (!RecordDrivingNow()) return;
  VVR_LOG(1, value == 0   ? "RECORD_VVR_StopNGoCallback. value:STOP(%d), channel:%d\n"
             : value == 1 ? "RECORD_VVR_StopNGoCallback. value:GO(%d), channel:%d\n"
                          : "RECORD_VVR_StopNGoCallback. value:WAIT(%d), channel:%d\n",
          value, channel);
  // Only GO reaches the recorder; STOP and WAIT end in the log.
  if (value == 1) RecordAdasReport(1, channel);
}

int RECORD_VVR_ExtDsmCallback() { return 0; }
