// What a recording shows and carries besides its pictures: the display
// windows, the bitrates, the live stream's channel, the audio word and its
// dump, the sensor samples and the stream's picture size.
#include <cstdio>
#include <cstring>

#include "media/record_media.h"
#include "media/record_media_internal.h"
#include "media/record_media_pipeline.h"
#include "record_context.h"
#include "record_log.h"

// Passes window, bitrate, stream, audio and sensor data on to the pipeline; a call that needs the
// pipeline returns -1 while there is no handle. The windows last set stay in the shared state, so
// the live display can go off and come back without the record. The lock is held just to copy or
// change that state, and is released before the pipeline is called.
int RECORD_VVR_SetDisplay(int set, const CORREX_INFO* info) {
  VVR_LOG(1, "SetDisplay - Start.set:%d\n", set);
  VRKBB_DISPLAY_PARAM d;
  std::memset(&d, 0, sizeof d);
  auto window = [](const CORREX_PIP_RECT& r) {
    return VRKBB_DISPLAY_WINDOW{r.startx, r.starty, r.width, r.height, r.enable, r.flip, r.top, r.lr, r.zoom};
  };
  d.window[0] = window(info->pip.front);
  for (int r = 0; r < 3; r++) d.window[r + 1] = window(info->pip.rear[r]);
  for (int n = 0; n < 4; n++) {
    const VRKBB_DISPLAY_WINDOW& w = d.window[n];
    VVR_LOG(2, "Display Reconfig %d - enable:%d, toporder:%d, startx:%d, starty:%d, width:%d, height:%d, flip:%d, "
               "lr:%d, zoom:%d\n",
            n, w.enable, w.top, w.startx, w.starty, w.width, w.height, w.flip, w.lr, w.zoom);
  }
  VRKBB_HANDLE h = VvrHandle();
  int rc = h ? VRKBB_SetDisplay(h, &d) : -1;
  if (rc != 0) VVR_LOG(0, "VRKBB_SetDisplay failed ret(%d)\n", rc);
  // VvrHandle() takes this same mutex, so it has to be called before this point. The windows are
  // stored even when the pipeline call failed, so a later stop and restart of the live display
  // uses the newest set.
  std::lock_guard<std::mutex> lock(Vvr().mu);
  Vvr().display = d;
  Vvr().displayOff = false;
  for (int n = 0; n < 4; n++)
    VVR_LOG(3, "recordVRParam.display[%d].enable = %d, x = %d, y = %d, w = %d, h = %d\n", n, d.window[n].enable,
            d.window[n].startx, d.window[n].starty, d.window[n].width, d.window[n].height);
  return rc;
}

int RECORD_VVR_Live_Display_Stop(int stop) {
  VRKBB_DISPLAY_PARAM d;
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    if (Vvr().displayOff == (stop != 0)) return 0;  // no window changes state
    Vvr().displayOff = stop != 0;
    d = Vvr().display;
  }
  // Just the local copy is switched off. The stored windows keep their enable flags, so the next
  // call with 0 brings back those that were on and no others.
  if (stop)
    for (auto& w : d.window) w.enable = 0;
  VRKBB_HANDLE h = VvrHandle();
  return h ? VRKBB_SetDisplay(h, &d) : -1;
}

int RECORD_VVR_SetDisplayReverse() {
  VRKBB_HANDLE h = VvrHandle();
  return h ? VRKBB_SetDisplayReverse(h, 1) : -1;
}

// The rates come from RecordTotalChGetBitrate, not from the record passed in, and a park value
// other than 1 selects the drive rates. A failing channel does not stop the loop; the last failing
// code is returned, so results 0, -3, 0 give -3.
int RECORD_VVR_SetBitrate(int park, const CORREX_INFO*) {
  int32_t drive[4], parked[4];
  RecordTotalChGetBitrate(drive, parked);
  VRKBB_HANDLE h = VvrHandle();
  int channels;
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    channels = Vvr().channels;
  }
  int result = 0;
  for (int ch = 0; ch < channels; ch++) {
    int rc = h ? VRKBB_SetVBitRate(h, ch, park == 1 ? parked[ch] : drive[ch]) : -1;
    if (rc != 0) {
      VVR_LOG(0, "VRKBB_SetVBRate (%d)ch failed ret(%d)\n", ch, rc);
      result = rc;
    }
  }
  return result;
}

int RECORD_VVR_SetLiveChannel(int video) {
  // Video channels are counted from 1 here; the stream's from 0.
  if (video < 1 || video > VRKBB_MAX_VIDEO) {
    VVR_LOG(0, "SetLiveChannel: no video channel %d\n", video);
    return -1;
  }
  VRKBB_STREAM_CONTROL c;
  std::memset(&c, 0, sizeof c);
  c.command = 3;
  c.track = video - 1;
  VRKBB_HANDLE h = VvrHandle();
  return h ? VRKBB_StreamingControl(h, &c) : -1;
}

int RECORD_VVR_SetAudioEncoder(uint16_t word) {
  VVR_LOG(1, "SetAudioEncoder - volume:%d, mute:%d\n", word & 0xff, word >> 8);
  return 0;
}

int RECORD_VVR_AudioDump(const char* name, void (*done)(const char* name)) {
  VRKBB_HANDLE h = VvrHandle();
  if (name != nullptr && name[0] != '\0') {
    {
      std::lock_guard<std::mutex> lock(Vvr().mu);
      // Stored before the callback is given to the pipeline, because RECORD_VVR_AudioDumpCallBack
      // drops blocks while the name is empty. A name over 64 characters is cut.
      std::snprintf(Vvr().audioDump, sizeof Vvr().audioDump, "%s", name);
      Vvr().audioDumpDone = done;
    }
    return h ? VRKBB_PeekAudio(h, RECORD_VVR_AudioDumpCallBack) : -1;
  }
  char kept[sizeof Vvr().audioDump];
  void (*doneFn)(const char*);
  {
    std::lock_guard<std::mutex> lock(Vvr().mu);
    std::memcpy(kept, Vvr().audioDump, sizeof kept);
    doneFn = Vvr().audioDumpDone;
    // With the name cleared under the lock, a block that still arrives before the callback is
    // removed finds no name and is dropped.
    Vvr().audioDump[0] = '\0';
    Vvr().audioDumpDone = nullptr;
  }
  int rc = h ? VRKBB_PeekAudio(h, nullptr) : -1;
  // Called without the lock, so done may start another dump itself. It runs even when the pipeline
  // call failed; a second end finds an empty name and reports nothing.
  if (kept[0] != '\0' && doneFn != nullptr) doneFn(kept);
  return rc;
}

void RECORD_VVR_MakeUserData(const USERDATA_RECORD& s, FSH_USERDATA* out) {
  // The whole struct is sent as bytes, so fields not set below must go out as zeros.
  std::memset(out, 0, sizeof *out);
  out->gsensorX = s.gsensorX;
  out->gsensorY = s.gsensorY;
  out->gsensorZ = s.gsensorZ;
  // Latitude takes bits 0-1 and longitude bits 2-3: values 1 and 2 give 1 | 8 = 9.
  out->hemisphere = static_cast<uint8_t>((s.latHemisphere & 3) | ((s.lonHemisphere & 3) << 2));
  out->speed = static_cast<float>(s.speed);
  out->latitude = s.latitude;
  out->longitude = s.longitude;
  out->time = static_cast<uint32_t>(s.timeSec);
}

int RECORD_VVR_PutUserData(const USERDATA_RECORD* sample) {
  if (sample == nullptr) return -1;
  FSH_USERDATA u;
  RECORD_VVR_MakeUserData(*sample, &u);
  BB_LOG(VvrLog(), 4, "[PUT UDATA] %d.%03dsec, X:%1.2f, Y:%1.2f, Z:%1.2f, LAT:%f, LONG:%f, Speed:%d, Time:%lld\n",
         static_cast<int>(sample->timeSec), static_cast<int>(sample->timeUsec / 1000), u.gsensorX, u.gsensorY,
         u.gsensorZ, u.latitude, u.longitude, static_cast<int>(sample->speed), static_cast<long long>(u.time));
  VRKBB_HANDLE h = VvrHandle();
  return h ? VRKBB_PutData(h, 0, &u, sizeof u) : -1;
}

int RECORD_VVR_NetStreamGetInfo(NETWORK_STREAM_INFO* info) {
  VRKBB_HANDLE h = VvrHandle();
  VRKBB_STREAM_INFO s;
  if (info == nullptr || h == nullptr || VRKBB_StreamingGetInfo(h, &s) != 0) return -1;
  info->width = s.width;
  info->height = s.height;
  return 0;
}
