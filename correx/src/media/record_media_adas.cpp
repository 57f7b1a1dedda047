// Driver assistance in the pipeline: the engine's start and stop control
// blocks, the region moves and the engine's callbacks (the warnings
// themselves belong to the driver-assistance link).
#include <cstdio>
#include <cstring>

#include "media/record_media.h"
#include "media/record_media_internal.h"
#include "media/record_media_pipeline.h"
#include "record_context.h"
#include "record_log.h"

namespace {

constexpr const char* kWeightFile = "/mnt/blackbox/adas/weight.dat";

}  // namespace

int RECORD_VVR_SetAdasStartStop(int type) {
  VRKBB_ADAS_CONTROL c;
  std::memset(&c, 0, sizeof c);
  CORREX_INFO i = RecordInfoSnapshot();
  switch (type) {
    case 1: {
      VVR_LOG(1, "RECORD_VVR_SetAdasStartStop ENCODER_ADS_LDWS_START type:%d\n", type);
      int w = 0, h = 0;
      if (!VvrChannelSize(i, 0, false, &w, &h)) w = 1920;
      c.ldws = 1;
      c.analysisWidth = 480;
      c.analysisHeight = 320;
      c.rate = 15;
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

int RECORD_VVR_ExtAdasConfig(const CORREX_INFO* info) {
  std::lock_guard<std::mutex> lock(Vvr().mu);
  if (Vvr().adasModel[0] == '\0') std::snprintf(Vvr().adasModel, sizeof Vvr().adasModel, "%s", kRecordModel);
  (void)info;
  return 0;
}

int RECORD_VVR_ExtAdasMoveRegion(int channel, int vertical, int horizontal, int save, int display) {
  if (channel < 0 || channel > 1) {
    VVR_LOG(0, "%s: Invalid EXT_ADAS region channel (%d)!\n", __func__, channel);
    return -1;
  }
  VRKBB_HANDLE h = VvrHandle();
  if (h == nullptr || VRKBB_AdasSetProperty(h, channel, vertical, horizontal, save, display) != 0) {
    VVR_LOG(0, "AdasMoveRegion(-x+:%d, -y+:%d) Failed! (Range Over!)", horizontal, vertical);
    return -1;
  }
  VVR_LOG(1, "AdasMoveRegion(ch:%d, -x+:%d, -y+:%d, rst:%d, dsp:%d)", channel, horizontal, vertical, save, display);
  return 0;
}

int RECORD_VVR_ExtAdasCallback(int channel, VRKBB_ADAS_CONFIG* config, const uint8_t*, const VRKBB_ADAS_RESULT* result) {
  if (result != nullptr) return 0;  // warnings: the driver-assistance link
  if (channel > 1) {
    VVR_LOG(0, "%s: Invalid ch[%d] for ADAS!\n", __func__, channel);
    if (config) config->enable = 0;
    return 0;
  }
  CORREX_INFO i;
  USERDATA_RECORD s;
  {
    auto lock = RecordContextLock();
    i = RecordCtx().info;
    s = RecordCtx().userData;
  }
  if (config == nullptr) return 0;
  if (!(i.recordStatus == 1 && i.recordMode == 0)) {
    config->enable = 0;
    return 0;
  }
  const bool valid = (s.status & 0x04) != 0;
  config->speedValid = valid ? 1 : 0;
  config->speed = valid ? s.speed : 0;
  config->enable = valid ? 1 : 0;
  return 1;
}

void RECORD_VVR_RawCallback(int channel, int value) {
  VVR_LOG(1, value == 1   ? "RECORD_VVR_RawCallback. value:LEFT(%d), channel:%d\n"
             : value == 2 ? "RECORD_VVR_RawCallback. value:RIGHT(%d), channel:%d\n"
                          : "RECORD_VVR_RawCallback. value:ETC(%d), channel:%d\n",
          value, channel);
}

void RECORD_VVR_StopNGoCallback(int channel, int value) {
  VVR_LOG(1, value == 0   ? "RECORD_VVR_StopNGoCallback. value:STOP(%d), channel:%d\n"
             : value == 1 ? "RECORD_VVR_StopNGoCallback. value:GO(%d), channel:%d\n"
                          : "RECORD_VVR_StopNGoCallback. value:WAIT(%d), channel:%d\n",
          value, channel);
}

int RECORD_VVR_ExtDsmCallback() { return 0; }
