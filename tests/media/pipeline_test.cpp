// The recording pipeline on a manual media clock: what it writes, when it
// changes files, and what the outside judge (ffprobe) makes of the files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <cstring>

#include "media/app_font.h"
#include "media/avi_writer.h"
#include "media/pipeline.h"
#include "media/vrkbb.h"
#include "media/vrkbb_testing.h"
#include "media_support.h"
#include "records/userdata.h"

using namespace mediatest;

namespace {

constexpr int kW = 128, kH = 72, kFps = 10;

std::string Avi(const std::string& tmp) { return tmp.substr(0, tmp.size() - 4) + ".avi"; }

struct Hooks {
  static int timelapseRequests;
  static void RequestNext() { timelapseRequests++; }
};
int Hooks::timelapseRequests = 0;

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Hooks::timelapseRequests = 0;
    VRKBB_INIT_PARAM init{};
    init.videoCount = 2;
    init.audio = 1;
    init.hooks.requestTimelapseNextFile = Hooks::RequestNext;
    ASSERT_EQ(VRKBB_Init(&h_, &init), 0);
    media_ = SmallMedia(2, kW, kH, kFps);
    card_.Fill(&start_.card[0]);
  }
  void TearDown() override { VRKBB_Deinit(h_); }
  void Start() {
    ASSERT_EQ(VRKBB_SetMedia(h_, &media_), 0);
    ASSERT_EQ(VRKBB_Start(h_, &start_), 0);
  }
  void Advance(int ms) { ASSERT_EQ(VRKBB_TestAdvance(h_, ms), 0); }

  bb::media::testing::ManualMediaClock clock_;
  VRKBB_HANDLE h_ = nullptr;
  VRKBB_MEDIA_PARAM media_{};
  VRKBB_START_PARAM start_{};
  FakeCard card_;
};

// Every closed file: what ffprobe sees, the trailer naming the final name,
// the counts in the headers and an index that matches the chunks.
void ExpectClosedRecording(const std::string& boardAvi, int frames) {
  SCOPED_TRACE(boardAvi);
  std::string host = Host(boardAvi);
  Probe p = FfProbe(host);
  ASSERT_TRUE(p.ok) << p.raw;
  EXPECT_EQ(p.codec, "h264");
  EXPECT_EQ(p.width, kW);
  EXPECT_EQ(p.height, kH);
  EXPECT_EQ(p.frames, frames);
  EXPECT_NEAR(p.duration, frames / double(kFps), 1e-6);
  EXPECT_EQ(p.audioStreams, 1);

  AviFile f = ReadAvi(host);
  ASSERT_TRUE(f.riff);
  EXPECT_EQ(int64_t(f.riffSize) + 8, f.length);
  ASSERT_TRUE(f.trailer);
  EXPECT_EQ(f.trailerPath, boardAvi);
  EXPECT_EQ(f.trailerMark, "BBREC1");
  EXPECT_EQ(f.avihFlags, 0x110u);
  EXPECT_EQ(f.totalFrames, uint32_t(frames));
  ASSERT_EQ(f.strhTypes, (std::vector<std::string>{"vids", "auds", "txts"}));
  EXPECT_EQ(f.strhLength[0], uint32_t(frames));
  // Stream walk and index agree chunk for chunk, offsets from the file start.
  ASSERT_TRUE(f.idx1);
  ASSERT_EQ(f.index.size(), f.chunks.size());
  uint64_t audio = 0, text = 0, video = 0, moviData = 0;
  for (size_t i = 0; i < f.chunks.size(); i++) {
    const AviChunk& c = f.chunks[i];
    EXPECT_EQ(f.index[i].id, c.id);
    EXPECT_EQ(f.index[i].pos, c.pos);
    EXPECT_EQ(f.index[i].size, c.size);
    bool isVideo = c.id == "00dc";
    EXPECT_EQ(f.index[i].key, isVideo ? c.key : true) << i;
    if (isVideo) video++;
    if (c.id == "01wb") audio += c.size;
    if (c.id == "02tx") text++;
    moviData += 8 + c.size + (c.size & 1);
  }
  EXPECT_EQ(video, uint64_t(frames));
  EXPECT_EQ(f.strhLength[1], audio / 2);
  EXPECT_EQ(f.strhLength[2], text);
  EXPECT_EQ(f.moviSize, moviData + 4);
  ASSERT_FALSE(f.chunks.empty());
  EXPECT_EQ(f.chunks[0].id, "00dc");
  EXPECT_TRUE(f.chunks[0].key) << "a recording begins with a key picture";
  // The repair tool's good-file test (test mode changes nothing).
  if (std::string avimend = AvimendPath(); !avimend.empty()) {
    std::string out;
    EXPECT_EQ(RunCapture({avimend, boardAvi, "1"}, &out), 0) << out;
  }
}

TEST_F(PipelineTest, DriveFilesFollowEachOtherWithoutAGap) {
  Start();
  Advance(5000);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  // 2-second files: 20 + 20 + 10 pictures per channel, in order.
  auto done = card_.DoneOf(1);
  ASSERT_EQ(done.size(), 6u);
  int perChannel[3] = {0, 0, 0};
  const int want[] = {20, 20, 10};
  for (const auto& d : done) {
    ASSERT_EQ(d.bad, 0);
    ASSERT_TRUE(d.channel == 1 || d.channel == 2);
    ExpectClosedRecording(Avi(d.path), want[perChannel[d.channel]++]);
    EXPECT_TRUE(Exists(Host(Avi(d.path))));
  }
  // Every file was announced before it was done.
  EXPECT_EQ(card_.opened.size(), 6u);
  // The sound runs through the files: 5 s of 16-bit mono at 16 kHz, in
  // whole blocks of 2400 samples.
  uint64_t audio = 0;
  for (const auto& d : done)
    if (d.channel == 1) {
      AviFile f = ReadAvi(Host(Avi(d.path)));
      for (const auto& c : f.chunks)
        if (c.id == "01wb") audio += c.size;
    }
  EXPECT_EQ(audio, 34u * 4800u);  // blocks at 0, 0.15 ... 4.95 s
}

TEST_F(PipelineTest, SensorSamplesAreStoredAtTheirTime) {
  Start();
  std::vector<FSH_USERDATA> sent;
  for (int i = 0; i < 12; i++) {
    Advance(50);
    FSH_USERDATA u{};
    u.gsensorX = 0.1f * i;
    u.speed = 40.0f + i;
    u.latitude = 37.5f;
    u.longitude = 127.0f;
    u.hemisphere = 0x0F;
    u.time = 1000u + i;
    ASSERT_EQ(VRKBB_PutData(h_, 0, &u, sizeof u), 0);
    sent.push_back(u);
  }
  Advance(400);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  for (const auto& d : card_.DoneOf(1)) {
    AviFile f = ReadAvi(Host(Avi(d.path)));
    auto samples = f.Payloads(Host(Avi(d.path)), "tx");
    ASSERT_EQ(samples.size(), sent.size());
    for (size_t i = 0; i < sent.size(); i++)
      EXPECT_EQ(0, std::memcmp(samples[i].data(), &sent[i], sizeof(FSH_USERDATA))) << i;
    // Sample i arrived at 50 (i + 1) ms: after the pictures taken before then.
    size_t sample = 0;
    int pictures = 0;
    for (const auto& c : f.chunks) {
      if (c.id == "00dc") pictures++;
      if (c.id == "02tx") {
        int64_t at = 50 * int64_t(sample + 1);
        EXPECT_EQ(pictures, int((at + 99) / 100)) << "sample " << sample;
        sample++;
      }
    }
    EXPECT_EQ(f.strhLength[2], sent.size());
  }
}

TEST_F(PipelineTest, EventFilesHoldThePreEventSeconds) {
  struct Case {
    int status;
    int kind;
    const char* folder;
  } cases[] = {{VRKBB_STATUS_EVENT, 2, "/mnt/mmc/EVENT/"}, {VRKBB_STATUS_MANUAL, 8, "/mnt/mmc/USER/"}};
  start_.card[0].driveMs = 60000;
  start_.card[0].preEventMs = start_.card[0].preUserMs = 1000;
  start_.card[0].eventMs = start_.card[0].userMs = 1500;
  Start();
  Advance(3000);
  for (const Case& c : cases) ASSERT_EQ(VRKBB_SetStatus(h_, c.status), 0);
  Advance(3000);
  for (const Case& c : cases) {
    auto ev = card_.DoneOf(c.kind);
    ASSERT_EQ(ev.size(), 2u) << c.kind;  // one per channel, done before the stop
    for (const auto& d : ev) {
      EXPECT_EQ(d.bad, 0);
      EXPECT_EQ(d.path.rfind(c.folder, 0), 0u) << d.path;
      // From the key picture at 2.0 s to 4.5 s: 1 s before and 1.5 s after.
      ExpectClosedRecording(Avi(d.path), 25);
    }
  }
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  // The drive file ran on beside the events.
  auto drive = card_.DoneOf(1);
  ASSERT_EQ(drive.size(), 2u);
  ExpectClosedRecording(Avi(drive[0].path), 60);
}

TEST_F(PipelineTest, ThePreEventSecondsAreBoundedWhateverTheConfigurationAsks) {
  // An hour before an event asked for, and sensor samples in bursts: what
  // is kept stays within the packet bound and begins with a key picture;
  // a burst beyond what the scheduler may queue is refused.
  start_.card[0].driveMs = 60000;
  start_.card[0].preEventMs = 3600000;
  Start();
  const uint8_t sample[72] = {0};
  int refused = 0;
  for (int step = 0; step < 120; step++) {
    for (int i = 0; i < 300; i++)
      if (VRKBB_PutData(h_, 0, sample, sizeof sample) != 0) refused++;
    Advance(100);
  }
  EXPECT_EQ(refused, 120 * (300 - int(bb::media::kMaxDroppableCommands)));
  size_t packets = 0, bytes = 0;
  bool keyFirst = false;
  ASSERT_EQ(VRKBB_TestGetPreEvent(h_, 0, &packets, &bytes, &keyFirst), 0);
  EXPECT_GT(packets, bb::media::kPreEventMaxPackets / 2);
  EXPECT_LE(packets, bb::media::kPreEventMaxPackets);
  EXPECT_LE(bytes, bb::media::kPreEventMaxBytes);
  EXPECT_TRUE(keyFirst);
  // An event still gets what is kept, as a file that plays.
  ASSERT_EQ(VRKBB_SetStatus(h_, VRKBB_STATUS_EVENT), 0);
  Advance(1500);
  auto ev = card_.DoneOf(2);
  ASSERT_EQ(ev.size(), 2u);
  Probe p = FfProbe(Host(Avi(ev[0].path)));
  ASSERT_TRUE(p.ok) << p.raw;
  EXPECT_GT(p.frames, 20);
}

TEST_F(PipelineTest, AnEventWithoutANameIsRefused) {
  Start();
  Advance(500);
  card_.refuseNames = 1;
  EXPECT_EQ(VRKBB_SetStatus(h_, VRKBB_STATUS_EVENT), VRKBB_ERR_NONAME);
  Advance(500);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  EXPECT_TRUE(card_.DoneOf(2).empty());
}

TEST_F(PipelineTest, ASecondEventWhileOneRunsExtendsIt) {
  start_.card[0].preEventMs = 0;
  start_.card[0].eventMs = 1000;
  Start();
  Advance(1000);
  ASSERT_EQ(VRKBB_SetStatus(h_, VRKBB_STATUS_EVENT), 0);
  Advance(700);
  ASSERT_EQ(VRKBB_SetStatus(h_, VRKBB_STATUS_EVENT), 0);
  Advance(2000);
  auto ev = card_.DoneOf(2);
  ASSERT_EQ(ev.size(), 2u);  // still one file per channel
  // From the key picture at 1.0 s to 1.7 + 1.0 s.
  ExpectClosedRecording(Avi(ev[0].path), 17);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
}

TEST_F(PipelineTest, MotionParkRecordsOnlyItsEvents) {
  start_.card[0].startType = VRKBB_STATUS_READY;
  start_.card[0].preParkMs = 500;
  start_.card[0].parkMs = 1000;
  Start();
  Advance(2000);
  EXPECT_TRUE(card_.opened.empty());  // ready: nothing written
  ASSERT_EQ(VRKBB_SetStatus(h_, VRKBB_STATUS_PARK), 0);
  Advance(3000);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  auto park = card_.DoneOf(4);
  ASSERT_EQ(park.size(), 2u);
  for (const auto& d : park) ExpectClosedRecording(Avi(d.path), 15);
  EXPECT_TRUE(card_.DoneOf(1).empty());
}

TEST_F(PipelineTest, DriveToReadyAndBack) {
  Start();
  Advance(1000);
  ASSERT_EQ(VRKBB_SetStatus(h_, VRKBB_STATUS_READY), 0);
  Advance(1000);
  EXPECT_EQ(card_.DoneOf(1).size(), 2u);  // the drive files closed at once
  ASSERT_EQ(VRKBB_SetStatus(h_, VRKBB_STATUS_DRIVE), 0);
  Advance(1000);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  auto drive = card_.DoneOf(1);
  ASSERT_EQ(drive.size(), 4u);
  ExpectClosedRecording(Avi(drive[0].path), 10);
  ExpectClosedRecording(Avi(drive[3].path), 10);
}

TEST_F(PipelineTest, TimelapseParkFilesAndTheNextFileRequest) {
  start_.card[0].startType = VRKBB_STATUS_PARK;
  start_.card[0].parkTimelapse = {1, 2, kFps, kFps, 0, 3000};  // 2 a second taken, 3 s a file
  for (bool seamless : {false, true}) {
    SCOPED_TRACE(seamless ? "seamless" : "asks for the next file");
    card_.done.clear();
    Hooks::timelapseRequests = 0;
    ASSERT_EQ(VRKBB_SetSeamless(h_, seamless), 0);
    Start();
    Advance(7000);
    if (!seamless) {
      // One file, then the pipeline waits for the recorder.
      EXPECT_EQ(Hooks::timelapseRequests, 1);
      EXPECT_EQ(card_.DoneOf(4).size(), 2u);
      ASSERT_EQ(VRKBB_SetStatus(h_, VRKBB_STATUS_PARK), 0);
      Advance(1000);
    }
    ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
    auto tl = card_.DoneOf(4);
    ASSERT_GE(tl.size(), 4u);
    // 6 pictures taken over 3 s, played at 10 a second; no sound.
    std::string first = Avi(tl[0].path);
    Probe p = FfProbe(Host(first));
    EXPECT_EQ(p.frames, 6);
    EXPECT_NEAR(p.duration, 0.6, 1e-6);
    EXPECT_EQ(p.audioStreams, 0);
    AviFile f = ReadAvi(Host(first));
    EXPECT_TRUE(f.trailer);
    EXPECT_EQ(f.strhTypes, (std::vector<std::string>{"vids", "txts"}));
  }
}

TEST_F(PipelineTest, DriveTimelapseFilesFollowEachOther) {
  start_.card[0].driveTimelapse = {1, 5, kFps, kFps, 0, 2000};  // 5 a second taken, 2 s a file
  Start();
  Advance(5000);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  auto drive = card_.DoneOf(1);
  ASSERT_EQ(drive.size(), 6u);  // 2 + 2 + 1 s per channel, without asking
  EXPECT_EQ(Hooks::timelapseRequests, 0);
  EXPECT_EQ(FfProbe(Host(Avi(drive[0].path))).frames, 10);
  EXPECT_EQ(FfProbe(Host(Avi(drive[5].path))).frames, 5);
}

std::vector<size_t> g_peeked;
void OnPeek(const uint8_t* pcm, size_t size) { g_peeked.push_back(size); }

TEST_F(PipelineTest, PausedRecordingsGetNothingAndThePeekGetsTheSound) {
  g_peeked.clear();
  start_.card[0].driveMs = 60000;
  Start();
  ASSERT_EQ(VRKBB_PeekAudio(h_, OnPeek), 0);
  Advance(1000);
  ASSERT_EQ(VRKBB_Pause(h_), 0);
  Advance(1000);
  ASSERT_EQ(VRKBB_Resume(h_), 0);
  ASSERT_EQ(VRKBB_PeekAudio(h_, nullptr), 0);
  Advance(1000);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  auto drive = card_.DoneOf(1);
  ASSERT_EQ(drive.size(), 2u);
  EXPECT_EQ(FfProbe(Host(Avi(drive[0].path))).frames, 20);
  ASSERT_FALSE(g_peeked.empty());
  EXPECT_LE(g_peeked.size(), 14u);  // only while peeking: 2 s of 150-ms blocks
  for (size_t n : g_peeked) EXPECT_EQ(n, 4800u);
}

TEST_F(PipelineTest, StreamingControlAndInfo) {
  Start();
  VRKBB_STREAM_CONTROL live{};
  live.command = 1;
  live.mount = "live";
  live.port = 9010;
  std::snprintf(live.interface, sizeof live.interface, "wlan0");
  std::snprintf(live.address, sizeof live.address, "127.0.0.1");
  live.channel = 1;
  ASSERT_EQ(VRKBB_StreamingControl(h_, &live), 0);
  VRKBB_STREAM_INFO info{};
  ASSERT_EQ(VRKBB_StreamingGetInfo(h_, &info), 0);
  EXPECT_STREQ(info.address, "127.0.0.1");
  EXPECT_EQ(info.port, 9010);
  EXPECT_STREQ(info.mount, "live");
  EXPECT_EQ(info.channel, 1);
  EXPECT_EQ(info.width, kW);
  EXPECT_EQ(info.height, kH);
  VRKBB_STREAM_CONTROL file{};
  file.command = 2;
  file.mount = "vod";
  file.port = 9010;
  file.path = "/mnt/mmc/INF/missing.avi";
  std::snprintf(file.address, sizeof file.address, "127.0.0.1");
  EXPECT_EQ(VRKBB_StreamingControl(h_, &file), VRKBB_ERR_PARAM);  // no such recording
  VRKBB_STREAM_CONTROL track{};
  track.command = 3;
  // The live stream moves to the front camera.
  track.track = 0;
  ASSERT_EQ(VRKBB_StreamingControl(h_, &track), 0);
  ASSERT_EQ(VRKBB_StreamingGetInfo(h_, &info), 0);
  EXPECT_EQ(info.channel, 0);
  track.track = 3;
  EXPECT_EQ(VRKBB_StreamingControl(h_, &track), VRKBB_ERR_PARAM);
  VRKBB_STREAM_CONTROL stop{};
  stop.command = 4;
  EXPECT_EQ(VRKBB_StreamingControl(h_, &stop), 0);
  EXPECT_EQ(VRKBB_StreamingControl(h_, &track), VRKBB_ERR_STATE);  // nothing is streamed
  live.port = 0;
  EXPECT_EQ(VRKBB_StreamingControl(h_, &live), VRKBB_ERR_PARAM);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
}

TEST_F(PipelineTest, ASizeLimitCutsTheFileAndMarksIt) {
  start_.card[0].fileSize[0] = 40000;
  Start();
  Advance(3000);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  auto drive = card_.DoneOf(1);
  ASSERT_GT(drive.size(), 4u);
  int frames[3] = {0, 0, 0};
  uint64_t audio[3] = {0, 0, 0};
  for (size_t i = 0; i < drive.size(); i++) {
    const auto& d = drive[i];
    ASSERT_TRUE(d.channel == 1 || d.channel == 2);
    std::string host = Host(Avi(d.path));
    AviFile f = ReadAvi(host);
    EXPECT_LE(f.length, 40000);
    EXPECT_TRUE(f.trailer);
    ASSERT_FALSE(f.chunks.empty());
    EXPECT_TRUE(f.chunks[0].key) << d.path;
    for (const auto& c : f.chunks)
      if (c.id == "01wb") audio[d.channel] += c.size;
    Probe p = FfProbe(host);
    EXPECT_TRUE(p.ok);
    frames[d.channel] += p.frames;
    // Every file but the last of a channel was cut by the limit.
    bool last = true;
    for (size_t k = i + 1; k < drive.size(); k++)
      if (drive[k].channel == d.channel) last = false;
    EXPECT_EQ(d.bad, last ? 0 : -1) << d.path;
  }
  // Each file ends before the limit would refuse anything and the next
  // begins with the following picture, made a key picture: every picture
  // and every block of sound of the 3 s is in exactly one file.
  for (int c = 1; c <= 2; c++) {
    EXPECT_EQ(frames[c], 30) << "channel " << c;
    EXPECT_EQ(audio[c], 20u * 4800u) << "channel " << c;  // blocks at 0, 0.15 ... 2.85 s
  }
}

TEST_F(PipelineTest, ShortFilesAreMarked) {
  start_.card[0].deleteShortDrive = 1;
  start_.card[0].preEventMs = 500;
  Start();
  Advance(300);
  ASSERT_EQ(VRKBB_SetStatus(h_, VRKBB_STATUS_EVENT), 0);
  Advance(300);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  for (const auto& d : card_.DoneOf(1)) EXPECT_EQ(d.bad, 1) << d.path;  // under a second: removed
  for (const auto& d : card_.DoneOf(2)) EXPECT_EQ(d.bad, 2) << d.path;  // shorter than its pre-event time
  EXPECT_EQ(card_.DoneOf(2).size(), 2u);
  for (const auto& d : card_.DoneOf(1)) {
    EXPECT_FALSE(Exists(Host(d.path)));
    EXPECT_FALSE(Exists(Host(Avi(d.path))));
  }
}

// A done callback that runs while the pipeline stops and asks for more:
// an event, a sample, a thumbnail. Each is refused; none may be taken and
// then lost with the stop.
struct CallsDuringStop {
  static VRKBB_HANDLE handle;
  static bool stopping;
  static std::vector<int> results;
  static void Done(void* m, int kind, const char* path, int channel, int bad) {
    FakeCard::DoneCb(m, kind, path, channel, bad);
    if (!stopping) return;
    results.push_back(VRKBB_SetStatus(handle, VRKBB_STATUS_EVENT));
    uint8_t sample[72] = {0};
    results.push_back(VRKBB_PutData(handle, 0, sample, sizeof sample));
    results.push_back(VRKBB_CaptureJpegCustom(handle, 0, 64, 36, 50, 16384, path, Thumb));
    results.push_back(VRKBB_Pause(handle));
    results.push_back(VRKBB_SetVBitRate(handle, 0, 1000000));
    results.push_back(VRKBB_TestMotion(handle, 0, 50));
  }
  static void Thumb(const char*, const uint8_t*, size_t) { thumbs++; }
  static int thumbs;
};
VRKBB_HANDLE CallsDuringStop::handle = nullptr;
bool CallsDuringStop::stopping = false;
std::vector<int> CallsDuringStop::results;
int CallsDuringStop::thumbs = 0;

TEST_F(PipelineTest, CallsFromADoneCallbackDuringTheStopAreRefused) {
  CallsDuringStop::handle = h_;
  CallsDuringStop::stopping = false;
  CallsDuringStop::results.clear();
  CallsDuringStop::thumbs = 0;
  start_.card[0].done_cb = CallsDuringStop::Done;
  Start();
  Advance(1500);
  const size_t eventsBefore = ListFolder("/mnt/mmc/EVENT", ".tmp").size();
  CallsDuringStop::stopping = true;
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  CallsDuringStop::stopping = false;
  ASSERT_EQ(card_.DoneOf(1).size(), 2u);
  ASSERT_EQ(CallsDuringStop::results.size(), 12u);
  for (int rc : CallsDuringStop::results) EXPECT_EQ(rc, VRKBB_ERR_STATE);
  // No event file was named for the refused event, and no thumbnail
  // callback was promised.
  EXPECT_EQ(ListFolder("/mnt/mmc/EVENT", ".tmp").size(), eventsBefore);
  EXPECT_TRUE(card_.DoneOf(2).empty());
  EXPECT_EQ(CallsDuringStop::thumbs, 0);
  // The next start works as before.
  Start();
  Advance(500);
  ASSERT_EQ(VRKBB_SetStatus(h_, VRKBB_STATUS_EVENT), 0);
  Advance(1500);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  EXPECT_EQ(card_.DoneOf(2).size(), 2u);
}

// The card stops taking writes for the first file opened: its descriptor
// is swapped for one open read-only, so every write fails.
std::atomic<int> g_brokenFiles{0};
void BreakFirstFile(bb::media::AviWriter::CutPoint point, const bb::media::AviWriter& w) {
  if (point != bb::media::AviWriter::kCutHeaders || g_brokenFiles.exchange(1) != 0) return;
  for (int fd = 3; fd < 1024; fd++) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (w.HostPath() != target) continue;
    int ro = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(ro, 0);
    ::dup2(ro, fd);
    ::close(ro);
    return;
  }
  ADD_FAILURE() << "no descriptor for " << w.HostPath();
}

TEST_F(PipelineTest, AFileThatCannotBeWrittenIsStillHandedBack) {
  g_brokenFiles = 0;
  bb::media::AviWriter::SetCutHook(BreakFirstFile);
  Start();
  Advance(1000);
  bb::media::AviWriter::SetCutHook(nullptr);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  // The first file got no picture and could not be finished: it is handed
  // back as bad, so the card's manager drops it and no longer counts it open.
  ASSERT_EQ(card_.opened.size(), card_.done.size());
  const std::string first = card_.opened[0].path;
  bool found = false;
  for (const auto& d : card_.done)
    if (d.path == first) {
      found = true;
      EXPECT_EQ(d.bad, 1);
    }
  EXPECT_TRUE(found) << first;
  EXPECT_FALSE(Exists(Host(first)));
  EXPECT_FALSE(Exists(Host(Avi(first))));
}

// The card fills up while the first file is closed: its index is written,
// then the descriptor is swapped for one open read-only, so the trailer
// write fails.
std::atomic<int> g_trailerFailures{0};
void FailFirstTrailer(bb::media::AviWriter::CutPoint point, const bb::media::AviWriter& w) {
  if (point != bb::media::AviWriter::kCutIndex || w.VideoFrames() == 0 || g_trailerFailures.exchange(1) != 0) return;
  for (int fd = 3; fd < 1024; fd++) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (w.HostPath() != target) continue;
    int ro = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(ro, 0);
    ::dup2(ro, fd);
    ::close(ro);
    return;
  }
  ADD_FAILURE() << "no descriptor for " << w.HostPath();
}

TEST_F(PipelineTest, AFileWithPicturesThatCannotBeFinishedIsHandedBackUnfinished) {
  g_trailerFailures = 0;
  bb::media::AviWriter::SetCutHook(FailFirstTrailer);
  Start();
  Advance(1000);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  bb::media::AviWriter::SetCutHook(nullptr);
  ASSERT_EQ(g_trailerFailures.load(), 1);
  // Every file is handed back, the failed one once and as unfinished: it
  // stays under its temporary name, with its pictures, for repair.
  ASSERT_EQ(card_.opened.size(), card_.done.size());
  int unfinished = 0;
  for (const auto& d : card_.done) {
    if (d.bad != VRKBB_DONE_UNFINISHED) continue;
    ++unfinished;
    EXPECT_TRUE(Exists(Host(d.path))) << d.path;
    EXPECT_FALSE(Exists(Host(Avi(d.path)))) << d.path;
    EXPECT_GT(ReadAvi(Host(d.path)).chunks.size(), 0u) << d.path;
  }
  EXPECT_EQ(unfinished, 1);
}

TEST_F(PipelineTest, TheCardCheckCanRefuseTheStart) {
  card_.cardCheck = -1;
  ASSERT_EQ(VRKBB_SetMedia(h_, &media_), 0);
  EXPECT_EQ(VRKBB_Start(h_, &start_), VRKBB_ERR_CARD);
  EXPECT_EQ(VRKBB_SetStatus(h_, VRKBB_STATUS_DRIVE), VRKBB_ERR_STATE);
}

TEST_F(PipelineTest, StatusWordsCount) {
  uint32_t general = 0, words[2] = {0, 0};
  media_.generalStatus = &general;
  media_.video[0].statusWord = &words[0];
  media_.video[1].statusWord = &words[1];
  Start();
  Advance(3050);
  EXPECT_EQ(general, 3u);
  EXPECT_EQ(words[0], 31u);
  EXPECT_EQ(words[1], 31u);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
}

int g_motionChannel = -1, g_motionValue = -1;
void OnMotion(int channel, int value) {
  g_motionChannel = channel;
  g_motionValue = value;
}

TEST_F(PipelineTest, MotionIsReportedOnlyWhereDetectionIsOn) {
  media_.video[0].motion_cb = OnMotion;
  media_.video[1].motion_cb = OnMotion;
  Start();
  VRKBB_ADAS_CONTROL ctl{};
  ctl.motion[1] = {1, 6, 10};
  ASSERT_EQ(VRKBB_AdasControl(h_, &ctl), 0);
  VRKBB_TestMotion(h_, 0, 50);
  Advance(200);
  EXPECT_EQ(g_motionChannel, -1);
  VRKBB_TestMotion(h_, 1, 42);
  Advance(200);
  EXPECT_EQ(g_motionChannel, 1);
  EXPECT_EQ(g_motionValue, 42);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
}

int g_adasCalls = 0;
int CountAdas(int, VRKBB_ADAS_CONFIG*, const uint8_t*, const VRKBB_ADAS_RESULT* r) {
  if (!r) g_adasCalls++;
  return 1;
}

// The driver-assistance engine is asked at its rate from the first second of
// every run, not only once media time passes where the previous run ended.
TEST_F(PipelineTest, DriverAssistanceBeginsAfreshAfterARestart) {
  media_.video[0].adas_cb = CountAdas;
  VRKBB_ADAS_CONTROL ctl{};
  ctl.ldws = 1;
  ctl.rate = 5;
  Start();
  ASSERT_EQ(VRKBB_AdasControl(h_, &ctl), 0);
  Advance(10000);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  EXPECT_GT(g_adasCalls, 0);
  g_adasCalls = 0;
  ASSERT_EQ(VRKBB_Start(h_, &start_), 0);
  Advance(1000);
  EXPECT_GE(g_adasCalls, 4);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
}

// Snapshots, and the thumbnail a file-opened callback asks for from inside
// the callback.
VRKBB_HANDLE g_handle = nullptr;
std::vector<std::pair<std::string, std::vector<uint8_t>>> g_thumbs;
void OnThumb(const char* tag, const uint8_t* jpeg, size_t size) {
  g_thumbs.emplace_back(tag, jpeg ? std::vector<uint8_t>(jpeg, jpeg + size) : std::vector<uint8_t>());
}
void OpenedAskThumb(void* m, int kind, const char* path, int channel) {
  FakeCard::Opened(m, kind, path, channel);
  EXPECT_EQ(VRKBB_CaptureJpegCustom(g_handle, 0, 64, 36, 50, 16384, path, OnThumb), 0);
}

TEST_F(PipelineTest, SnapshotsAndThumbnailsDecode) {
  g_handle = h_;
  g_thumbs.clear();
  media_.video[0].eventJpeg = 1;
  media_.video[1].userJpeg = 1;
  start_.card[0].opened_cb = OpenedAskThumb;
  Start();
  Advance(500);
  ASSERT_EQ(VRKBB_CaptureJpeg(h_, VRKBB_JPEG_EVENT), 0);
  ASSERT_EQ(VRKBB_CaptureJpeg(h_, VRKBB_JPEG_USER), 0);
  EXPECT_EQ(VRKBB_CaptureJpegCustom(h_, 0, 64, 36, 50, 100, "tiny", OnThumb), 0);
  Advance(500);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);

  ASSERT_EQ(card_.jpegs.size(), 2u);
  for (const auto& j : card_.jpegs) {
    int w = 0, h = 0;
    EXPECT_TRUE(DecodeJpeg(ReadFile(Host(j.path)), &w, &h)) << j.path;
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    EXPECT_EQ(j.channel, j.kind == VRKBB_JPEG_EVENT ? 1 : 2);
  }
  // One thumbnail per opened file, tagged with its path; a limit that no
  // quality meets gives none.
  ASSERT_EQ(g_thumbs.size(), 3u);
  for (const auto& [tag, jpeg] : g_thumbs) {
    if (tag == "tiny") {
      EXPECT_TRUE(jpeg.empty());
      continue;
    }
    EXPECT_EQ(tag.rfind("/mnt/mmc/INF/", 0), 0u);
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeJpeg(jpeg, &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 36);
    EXPECT_LE(jpeg.size(), 16384u);
  }
}

// A snapshot reaches its name whole: written under a hidden name and then
// put in place, so the file that had the name before (here a second link
// to another one) is replaced, never written over.
int FixedJpegName(void*, int, int, char* out, size_t size) {
  std::snprintf(out, size, "/mnt/mmc/JPEG/snap_fixed.jpg");
  return 0;
}

TEST_F(PipelineTest, ASnapshotReplacesTheFileUnderItsNameWhole) {
  media_.video[0].eventJpeg = 1;
  start_.card[0].jpegName_cb = FixedJpegName;
  const std::string old = Host("/mnt/mmc/JPEG/snap_old.jpg"), snap = Host("/mnt/mmc/JPEG/snap_fixed.jpg");
  {
    FILE* f = std::fopen(old.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
  }
  ::unlink(snap.c_str());
  ASSERT_EQ(::link(old.c_str(), snap.c_str()), 0);
  Start();
  Advance(300);
  ASSERT_EQ(VRKBB_CaptureJpeg(h_, VRKBB_JPEG_EVENT), 0);
  Advance(300);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  ASSERT_EQ(card_.jpegs.size(), 1u);
  int w = 0, h = 0;
  EXPECT_TRUE(DecodeJpeg(ReadFile(snap), &w, &h));
  std::vector<uint8_t> was = ReadFile(old);
  EXPECT_TRUE(std::string(was.begin(), was.end()) == "old") << "the other link was written over";
  // Nothing is left under a hidden name.
  EXPECT_EQ(ListFolder("/mnt/mmc/JPEG", ".part").size(), 0u);
}

TEST_F(PipelineTest, AJpegWithoutANameIsRefused) {
  Start();
  EXPECT_EQ(VRKBB_CaptureJpeg(h_, VRKBB_JPEG_EVENT), VRKBB_ERR_STATE);  // no channel takes event JPEGs
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  media_.video[0].eventJpeg = 1;
  Start();
  EXPECT_EQ(VRKBB_CaptureJpeg(h_, VRKBB_JPEG_PARK), VRKBB_ERR_NONAME);  // the card names no park JPEG
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
}

void DrawMarker(YUV_FRAME* frame, int rear, int channel, int width, int height) {
  AppFontDraw_YUV(frame, "OVERLAY 42", APP_FONT_POS{10, height - 30, 0xffff});
}
int MarkerText(char* out, int size, int rear) { return std::snprintf(out, size, "OVERLAY 42"); }

class OverlayTest : public PipelineTest, public ::testing::WithParamInterface<bool> {};

// The recorder draws through its callback, or the pipeline draws the line
// the recorder gives with its own font.
TEST_P(OverlayTest, TheOverlayTextIsInTheRecordedPictures) {
  const bool pipelineFont = GetParam();
  // The same scene recorded with and without the overlay.
  std::vector<uint8_t> pictures[2];
  for (int with = 0; with < 2; with++) {
    card_.done.clear();
    if (pipelineFont) {
      media_.font.enable = with;
      media_.font.size = 20;
      media_.font.x = 10;
      media_.font.y = kH - 30;
      media_.font.text_cb = MarkerText;
    } else {
      media_.video[0].textOverlay = with;
      media_.video[0].textOverlay_cb = DrawMarker;
    }
    Start();
    Advance(300);
    ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
    auto d = card_.DoneOf(1);
    ASSERT_FALSE(d.empty());
    pictures[with] = DecodeGray(Host(Avi(d[0].path)), 2, kW, kH);
    ASSERT_EQ(pictures[with].size(), size_t(kW * kH));
  }
  auto diff = [&](int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) sum += std::abs(pictures[0][y * kW + x] - pictures[1][y * kW + x]);
    return sum / ((x1 - x0) * (y1 - y0));
  };
  EXPECT_GT(diff(10, kH - 30, 100, kH - 8), 20.0);  // where the text is
  EXPECT_LT(diff(0, 20, kW, 40), 3.0);              // elsewhere the pictures agree
}

INSTANTIATE_TEST_SUITE_P(Drawing, OverlayTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "PipelineFont" : "RecorderCallback";
                         });

TEST_F(PipelineTest, TheCameraSizeSwitchOverridesTheConfiguration) {
  media_.video[0].width = 1920;
  media_.video[0].height = 1080;
  setenv("BB_SIM_CAMERA_SIZE", "96x64", 1);
  Start();
  unsetenv("BB_SIM_CAMERA_SIZE");
  int w = 0, h = 0;
  ASSERT_EQ(VRKBB_TestGetCaptureSize(h_, 0, &w, &h), 0);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 64);
  Advance(500);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
  Probe p = FfProbe(Host(Avi(card_.DoneOf(1)[0].path)));
  EXPECT_EQ(p.width, 96);
  EXPECT_EQ(p.height, 64);
}

TEST_F(PipelineTest, CallsCheckTheirArguments) {
  EXPECT_EQ(VRKBB_Start(h_, &start_), VRKBB_ERR_STATE);  // no media set up
  VRKBB_MEDIA_PARAM bad = media_;
  bad.video[0].width = 127;
  EXPECT_EQ(VRKBB_SetMedia(h_, &bad), VRKBB_ERR_PARAM);
  Start();
  EXPECT_EQ(VRKBB_SetMedia(h_, &media_), VRKBB_ERR_STATE);  // not while running
  EXPECT_EQ(VRKBB_SetStatus(h_, 3), VRKBB_ERR_PARAM);
  EXPECT_EQ(VRKBB_PutData(h_, 1, "x", 1), VRKBB_ERR_PARAM);
  EXPECT_EQ(VRKBB_CaptureJpegCustom(h_, 0, 65, 36, 50, 16384, "t", OnThumb), VRKBB_ERR_PARAM);
  EXPECT_EQ(VRKBB_AdasSetProperty(h_, 0, 500, 0, 0, 1), VRKBB_ERR_PARAM);
  EXPECT_EQ(VRKBB_AdasSetProperty(h_, 0, 20, -30, 1, 1), 0);
  ASSERT_EQ(VRKBB_Stop(h_, 0), 0);
}

// On its own threads, in real time: a stop returns only once every file
// is done.
TEST(RealTimePipeline, StopReturnsWithEveryFileDone) {
  VRKBB_INIT_PARAM init{};
  init.videoCount = 2;
  init.audio = 1;
  VRKBB_HANDLE h = nullptr;
  ASSERT_EQ(VRKBB_Init(&h, &init), 0);
  VRKBB_MEDIA_PARAM m = SmallMedia(2, kW, kH, kFps);
  ASSERT_EQ(VRKBB_SetMedia(h, &m), 0);
  FakeCard card;
  VRKBB_START_PARAM s{};
  card.Fill(&s.card[0]);
  s.card[0].driveMs = 400;
  ASSERT_EQ(VRKBB_Start(h, &s), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(VRKBB_SetStatus(h, VRKBB_STATUS_EVENT), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_EQ(VRKBB_Stop(h, 0), 0);
  auto drive = card.DoneOf(1);
  EXPECT_GE(drive.size(), 4u);
  EXPECT_EQ(card.DoneOf(2).size(), 2u);
  for (const auto& d : card.done) {
    SCOPED_TRACE(d.path);
    if (d.bad > 0) continue;
    AviFile f = ReadAvi(Host(Avi(d.path)));
    EXPECT_TRUE(f.trailer);
    EXPECT_TRUE(FfProbe(Host(Avi(d.path))).ok);
  }
  EXPECT_EQ(card.opened.size(), card.done.size());
  VRKBB_Deinit(h);
}

}  // namespace
