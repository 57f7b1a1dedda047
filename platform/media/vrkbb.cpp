// The VRKBB_ calls over the pipeline object.
#include "media/vrkbb.h"

#include <atomic>
#include <cstring>
#include <new>

#include "media/pipeline.h"
#include "media/vrkbb_testing.h"

// What a VRKBB_HANDLE points to. The public header only declares the name, so callers need not
// know Pipeline; the pipeline is held by value and lives exactly as long as the handle.
struct VRKBB_PIPELINE {
  VRKBB_PIPELINE(const VRKBB_INIT_PARAM& init, bool manual) : p(init, manual) {}
  bb::media::Pipeline p;
};

namespace {
// Number of ManualMediaClock objects alive in the process; above zero, VRKBB_Init asks for a
// manual pipeline.
std::atomic<int> g_manualClocks{0};
}

namespace bb::media::testing {
// Must exist before VRKBB_Init, which reads the count once; a pipeline created earlier is not
// told. Counting instead of a flag lets several of these objects overlap.
ManualMediaClock::ManualMediaClock() { g_manualClocks++; }
ManualMediaClock::~ManualMediaClock() { g_manualClocks--; }
}  // namespace bb::media::testing

int VRKBB_Init(VRKBB_HANDLE* handle, const VRKBB_INIT_PARAM* param) {
  if (handle == nullptr || param == nullptr) return VRKBB_ERR_PARAM;
  *handle = nullptr;
  // 0 and 5 are both refused. The handle has been cleared by now, so a caller finds nullptr after
  // this failure.
  if (param->videoCount < 1 || param->videoCount > VRKBB_MAX_VIDEO) return VRKBB_ERR_PARAM;
  *handle = new (std::nothrow) VRKBB_PIPELINE(*param, g_manualClocks.load() > 0);
  // The non-throwing new gives nullptr when memory runs out, and that is reported as a device
  // error.
  return *handle ? 0 : VRKBB_ERR_DEVICE;
}

int VRKBB_Deinit(VRKBB_HANDLE h) {
  if (h == nullptr) return VRKBB_ERR_PARAM;
  // Destroys the pipeline with the handle. The caller's own variable keeps its old value and must
  // not be used again.
  delete h;
  return 0;
}

// Pattern of the calls below: a null handle, or a null structure that would have to be
// dereferenced, gives VRKBB_ERR_PARAM here; otherwise the pipeline's own result is returned.
int VRKBB_SetMedia(VRKBB_HANDLE h, const VRKBB_MEDIA_PARAM* p) {
  return h && p ? h->p.SetMedia(*p) : VRKBB_ERR_PARAM;
}
int VRKBB_Start(VRKBB_HANDLE h, const VRKBB_START_PARAM* p) { return h && p ? h->p.Start(*p) : VRKBB_ERR_PARAM; }
// Any value of fast other than 0 counts as true.
int VRKBB_Stop(VRKBB_HANDLE h, int fast) { return h ? h->p.Stop(fast != 0) : VRKBB_ERR_PARAM; }
int VRKBB_SetStatus(VRKBB_HANDLE h, int status) { return h ? h->p.SetStatus(status) : VRKBB_ERR_PARAM; }
int VRKBB_SetSeamless(VRKBB_HANDLE h, int on) { return h ? h->p.SetSeamless(on != 0) : VRKBB_ERR_PARAM; }
int VRKBB_SetDisplay(VRKBB_HANDLE h, const VRKBB_DISPLAY_PARAM* p) {
  return h && p ? h->p.SetDisplay(*p) : VRKBB_ERR_PARAM;
}
int VRKBB_SetDisplayReverse(VRKBB_HANDLE h, int reverse) {
  return h ? h->p.SetDisplayReverse(reverse) : VRKBB_ERR_PARAM;
}
int VRKBB_SetVBitRate(VRKBB_HANDLE h, int channel, int bps) {
  return h ? h->p.SetBitrate(channel, bps) : VRKBB_ERR_PARAM;
}
int VRKBB_SetISP(VRKBB_HANDLE h, const char* path, const char* text) {
  return h ? h->p.SetIsp(path, text) : VRKBB_ERR_PARAM;
}
int VRKBB_PutData(VRKBB_HANDLE h, int stream, const void* data, size_t size) {
  // Stream 0 is the only one there is, so the number is checked here and not passed on.
  if (h == nullptr || stream != 0) return VRKBB_ERR_PARAM;
  return h->p.PutData(data, size);
}
int VRKBB_CaptureJpeg(VRKBB_HANDLE h, int kind) { return h ? h->p.CaptureJpeg(kind) : VRKBB_ERR_PARAM; }
int VRKBB_CaptureJpegCustom(VRKBB_HANDLE h, int channel, int width, int height, int quality, size_t maxBytes,
                            const char* tag, VRKBB_CUSTOM_JPEG_CB cb) {
  return h ? h->p.CaptureJpegCustom(channel, width, height, quality, maxBytes, tag, cb) : VRKBB_ERR_PARAM;
}
int VRKBB_AdasControl(VRKBB_HANDLE h, const VRKBB_ADAS_CONTROL* c) {
  return h && c ? h->p.AdasControl(*c) : VRKBB_ERR_PARAM;
}
int VRKBB_AdasSetProperty(VRKBB_HANDLE h, int channel, int vertical, int horizontal, int save, int display) {
  return h ? h->p.AdasSetProperty(channel, vertical, horizontal, save, display) : VRKBB_ERR_PARAM;
}
int VRKBB_StreamingControl(VRKBB_HANDLE h, const VRKBB_STREAM_CONTROL* c) {
  return h && c ? h->p.StreamingControl(*c) : VRKBB_ERR_PARAM;
}
int VRKBB_StreamingGetInfo(VRKBB_HANDLE h, VRKBB_STREAM_INFO* info) {
  return h ? h->p.StreamingGetInfo(info) : VRKBB_ERR_PARAM;
}
// Pause and Resume are one pipeline call with opposite arguments.
int VRKBB_Pause(VRKBB_HANDLE h) { return h ? h->p.Pause(true) : VRKBB_ERR_PARAM; }
int VRKBB_Resume(VRKBB_HANDLE h) { return h ? h->p.Pause(false) : VRKBB_ERR_PARAM; }
int VRKBB_PeekAudio(VRKBB_HANDLE h, VRKBB_AUDIO_CB cb) { return h ? h->p.PeekAudio(cb) : VRKBB_ERR_PARAM; }

int VRKBB_TestAdvance(VRKBB_HANDLE h, int64_t ms) { return h ? h->p.Advance(ms) : VRKBB_ERR_PARAM; }
// A bad handle gives -1, as the result is a time and not a result code.
int64_t VRKBB_TestNowUs(VRKBB_HANDLE h) { return h ? h->p.NowUs() : -1; }
int VRKBB_TestMotion(VRKBB_HANDLE h, int channel, int value) {
  return h ? h->p.Motion(channel, value) : VRKBB_ERR_PARAM;
}
int VRKBB_TestAdasResult(VRKBB_HANDLE h, const VRKBB_ADAS_RESULT* r) {
  return h && r ? h->p.AdasResult(*r) : VRKBB_ERR_PARAM;
}
int VRKBB_TestGetDisplay(VRKBB_HANDLE h, VRKBB_DISPLAY_PARAM* out, int* reverse) {
  if (h == nullptr) return VRKBB_ERR_PARAM;
  h->p.GetDisplay(out, reverse);
  return 0;
}
int VRKBB_TestGetIsp(VRKBB_HANDLE h, char* path, size_t size) {
  // Size 0 must be refused: size - 1 would wrap round to a huge count in the copy below.
  if (h == nullptr || path == nullptr || size == 0) return VRKBB_ERR_PARAM;
  std::string p = h->p.IspPath();
  std::strncpy(path, p.c_str(), size - 1);
  // strncpy writes no terminator when the text fills the space. With size 8 and a path of 10
  // characters, 7 are copied and path[7] ends the string.
  path[size - 1] = '\0';
  return 0;
}
// The status and the error share the return value: the status words are positive, VRKBB_ERR_PARAM
// is negative.
int VRKBB_TestGetStatus(VRKBB_HANDLE h) { return h ? h->p.Status() : VRKBB_ERR_PARAM; }
int VRKBB_TestGetBitrate(VRKBB_HANDLE h, int channel) { return h ? h->p.Bitrate(channel) : VRKBB_ERR_PARAM; }
int VRKBB_TestGetAdasControl(VRKBB_HANDLE h, VRKBB_ADAS_CONTROL* out) {
  if (h == nullptr || out == nullptr) return VRKBB_ERR_PARAM;
  h->p.GetAdasControl(out);
  return 0;
}
int VRKBB_TestGetStream(VRKBB_HANDLE h, VRKBB_STREAM_CONTROL* out) {
  if (h == nullptr || out == nullptr) return VRKBB_ERR_PARAM;
  h->p.GetStream(out);
  return 0;
}
// The count is made signed so that -1 can stand for a bad handle, apart from 0 for nothing sent.
int64_t VRKBB_TestStreamSent(VRKBB_HANDLE h) { return h ? static_cast<int64_t>(h->p.StreamSent()) : -1; }
int VRKBB_TestGetCaptureSize(VRKBB_HANDLE h, int channel, int* w, int* hgt) {
  // Both outputs are required, even by a caller that wants only one of them.
  if (h == nullptr || w == nullptr || hgt == nullptr) return VRKBB_ERR_PARAM;
  return h->p.CaptureSize(channel, w, hgt);
}
int VRKBB_TestGetPreEvent(VRKBB_HANDLE h, int channel, size_t* packets, size_t* bytes, bool* keyFirst) {
  // All three outputs are required here too; the return value is the pipeline's result, not the
  // packet count.
  if (h == nullptr || packets == nullptr || bytes == nullptr || keyFirst == nullptr) return VRKBB_ERR_PARAM;
  return h->p.PreEvent(channel, packets, bytes, keyFirst);
}
