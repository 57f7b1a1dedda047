// What a running recording shows and streams: the display windows, the
// audio word, the live stream's channel and the stream session.
#include "media/record_media.h"
#include "record/record_shared.h"
#include "record/record_thread.h"
#include "record/record_thread_handlers.h"
#include "record_context.h"
#include "record_log.h"
#include "record_msg.h"
#include "record_net.h"

// Only pip is taken from the inbox. It must be stored before RecordSetDisplay, which takes its own
// copy of the record and draws from that.
bool RecordUiPipChange(const SYSTEM_MESSAGE&) {
  {
    auto lock = RecordContextLock();
    RecordContext& ctx = RecordCtx();
    ctx.info.pip = ctx.inbox.pip;
  }
  RecordSetDisplay();
  return true;
}

// Serves both display messages: the stop id passes 1, any other id passes 0.
bool RecordUiLiveDisplay(const SYSTEM_MESSAGE& msg) {
  RecordLiveDisplayStop(msg.id == RECORD_MSG_ID_CORREX_ENCODING_LIVE_DISPLAY_STOP ? 1 : 0);
  return true;
}

bool RecordUiAudioEncoderSet(const SYSTEM_MESSAGE&) {
  RecordContext& ctx = RecordCtx();
  // The inbox is read inside the lambda so that the lock covers it too, and the word is built from
  // the two values just stored.
  uint16_t word = WithInfo([&ctx](CORREX_INFO& i) {
    i.micVolume = ctx.inbox.micVolume;
    i.micMute = ctx.inbox.micMute;
    return RecordAudioWord(i);
  });
  RecordSetAudioEncoder(word);
  return true;
}

bool RecordUiWifiLiveChange(const SYSTEM_MESSAGE&) {
  int video;
  {
    auto lock = RecordContextLock();
    video = RecordCtx().stream.video;
  }
  RECORD_LOG(1, "ch(%d)\n", video);
  RECORD_VVR_SetLiveChannel(video);
  return true;
}

bool RecordUiNetworkSessionReset(const SYSTEM_MESSAGE&) {
  RECORD_NET_StreamReset();
  return true;
}

// Refuses only status 0, so both a recording (1) and the live view (2) can change their windows. A
// refusal returns 0 without reaching the media layer.
int RecordSetDisplay() {
  CORREX_INFO i = RecordInfoSnapshot();
  if (i.recordStatus == 0) {
    RECORD_LOG(0, "SetDisplay Error. Recording status is not record.(status:%d)\n", i.recordStatus);
    return 0;
  }
  return RECORD_VVR_SetDisplay(1, &i);
}

int RecordLiveDisplayStop(int stop) {
  const int status = WithInfo([](CORREX_INFO& i) { return i.recordStatus; });
  if (status == 0) {
    RECORD_LOG(0, "LiveDisplayStop Error. Recording status is not record.(status:%d)\n", status);
    return 0;
  }
  return RECORD_VVR_Live_Display_Stop(stop);
}

int RecordSetAudioEncoder(uint16_t word) {
  // The word holds the volume in its low byte and the mute flag above it: 356 is logged as volume
  // 100, mute 1.
  RECORD_LOG(1, "SetAudioEncoder. volume:%d, mute:%d\n", word & 0xff, word >> 8);
  return RECORD_VVR_SetAudioEncoder(word);
}

int RecordSetDisplayReverse() { return 0; }
