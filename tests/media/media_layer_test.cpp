// The recorder's media layer over the real recording pipeline, in one
// process with the recorder's core and the corvad stand-in: the files it
// records, how it reports and thumbnails them, and its rules for the
// pipeline's callbacks. The pipeline runs on its manual clock, so the test
// moves time on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corvad_standin.h"
#include "filedb/thumb_db.h"
#include "filedb/vflist.h"
#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "media/avi_writer.h"
#include "media/h264_encoder.h"
#include "media/record_media.h"
#include "media/record_media_pipeline.h"
#include "media/sim_camera.h"
#include "media/vrkbb_testing.h"
#include "media_support.h"
#include "support/log_capture.h"
#include "record/record_thread.h"
#include "record_context.h"
#include "record_ipc.h"
#include "record_main.h"
#include "record_msg.h"
#include "sim_board.h"
#include "storage/record_storage.h"

using Ids = std::vector<uint32_t>;

namespace {

void NoSleep(int) {}

class MediaLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("BB_SIM_CAMERA_SIZE", "128x72", 1);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    correx_test::ResetCard(64ull << 20);
    RecordSetSleep(NoSleep);
    IPCMessageClear(IPC_QUEUE_CORVAD);
    IPCMessageClear(IPC_QUEUE_CORREX);
    corvad = std::make_unique<standin::Corvad>();
    CORREX_INFO& i = corvad->Info();
    for (int ch = 0; ch < 4; ch++) {
      i.fps.driveCapFPS[ch] = i.fps.parkCapFPS[ch] = 10;
      i.fps.driveEncFPS[ch] = i.fps.parkEncFPS[ch] = 10;
    }
    i.fileDuration[0] = 2000;  // drive files of 2 s
    ASSERT_EQ(RecordServicesOpen(), 0);
    const int channels[3] = {1, 0, 0};
    ASSERT_EQ(RecordInit(1, 0, channels, 0, 0), 0);
  }
  void TearDown() override {
    RecordIPCCommand(IPC_QUEUE_CORREX, static_cast<uint32_t>(RECORD_MSG_ID_EXIT));
    RecordDestroy();
    RecordServicesClose();
    corvad.reset();
    RecordSetSleep(nullptr);
    ::unsetenv("BB_SIM_CAMERA_SIZE");
  }

  Ids Reports(size_t count, int timeoutMs = 3000) {
    Ids ids;
    standin::Report r;
    while (ids.size() < count && corvad->Next(&r, timeoutMs)) {
      ids.push_back(r.id);
      last.push_back(r);
    }
    return ids;
  }
  Ids Command(uint32_t id, size_t count) {
    corvad->Send(id);
    return Reports(count);
  }
  void Advance(int ms) { ASSERT_EQ(VRKBB_TestAdvance(RECORD_VVR_PipelineHandle(), ms), 0); }
  std::string LastPath(uint32_t id) {
    for (auto it = last.rbegin(); it != last.rend(); ++it)
      if (it->id == id) return it->Text();
    return {};
  }
  void SetInfo(void (*edit)(CORREX_INFO&)) {
    auto lock = RecordContextLock();
    edit(RecordCtx().info);
  }

  bb::media::testing::ManualMediaClock clock;
  std::unique_ptr<standin::Corvad> corvad;
  std::vector<standin::Report> last;
};

TEST_F(MediaLayer, DriveFilesAreRecordedReportedAndThumbnailed) {
  ASSERT_EQ(Command(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START, 4), (Ids{1114, 1121, 1095, 1170}));
  // Samples as corvad sends them, south and west.
  for (int n = 0; n < 5; n++) {
    USERDATA_RECORD s;
    std::memset(&s, 0, sizeof s);
    s.latHemisphere = 'S';
    s.lonHemisphere = 'W';
    s.speed = static_cast<uint8_t>(40 + n);
    s.timeSec = 1688463015 + n;
    Advance(100);  // samples go with the pictures: the first is taken at once
    ASSERT_EQ(RECORD_VVR_PutUserData(&s), 0);
  }
  Advance(3500);
  ASSERT_EQ(Reports(2), (Ids{1124, 1127}));
  const std::string first = LastPath(1124);
  ASSERT_EQ(first.rfind("/mnt/mmc/INF/", 0), 0u) << first;
  ASSERT_EQ(first.substr(first.size() - 4), ".avi");
  const std::string host = correx_test::HostPath(first);
  mediatest::Probe p = mediatest::FfProbe(host);
  ASSERT_TRUE(p.ok) << p.raw;
  EXPECT_EQ(p.codec, "h264");
  EXPECT_EQ(p.width, 128);
  EXPECT_EQ(p.frames, 20);
  EXPECT_NEAR(p.duration, 2.0, 1e-6);
  mediatest::AviFile f = mediatest::ReadAvi(host);
  EXPECT_TRUE(f.trailer);
  EXPECT_EQ(f.trailerPath, first);
  auto samples = f.Payloads(host, "tx");
  ASSERT_EQ(samples.size(), 5u);
  for (size_t n = 0; n < samples.size(); n++) {
    ASSERT_EQ(samples[n].size(), sizeof(FSH_USERDATA));
    FSH_USERDATA u;
    std::memcpy(&u, samples[n].data(), sizeof u);
    EXPECT_EQ(u.hemisphere, 0x0F);
    EXPECT_EQ(u.speed, 40.0f + n);
    EXPECT_EQ(u.time, 1688463015u + n);
  }
  // Its thumbnail, stored under the name it had while it was written.
  std::vector<uint8_t> jpeg(65536);
  int n = thumb_fetch_whatever(nullptr, first.c_str(), 0, jpeg.data(), jpeg.size());
  ASSERT_GT(n, 0);
  jpeg.resize(static_cast<size_t>(n));
  int w = 0, h = 0;
  ASSERT_TRUE(mediatest::DecodeJpeg(jpeg, &w, &h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 180);
  EXPECT_LE(jpeg.size(), 16384u);

  // A stop closes the file that runs; it is reported before the stop.
  ASSERT_EQ(Command(IPC_MSG_ID_CORREX_ENCODING_STOP, 3), (Ids{1124, 1127, 1094}));
  EXPECT_TRUE(mediatest::FfProbe(correx_test::HostPath(LastPath(1124))).ok);
}

TEST_F(MediaLayer, ADriveFileAtItsSizeIsAFileChangeNotAnError) {
  bbtest::LogCapture log;
  corvad->Info().fileDuration[0] = 60000;
  corvad->Info().fixedSize.fixedDrv[0] = 64 << 10;  // a few pictures' worth
  ASSERT_EQ(Command(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START, 4), (Ids{1114, 1121, 1095, 1170}));
  Advance(2000);  // long before its length
  ASSERT_EQ(Reports(2), (Ids{1124, 1127}));
  EXPECT_TRUE(mediatest::FfProbe(correx_test::HostPath(LastPath(1124))).ok);
  EXPECT_FALSE(log.Has("error")) << log.Text();
}

TEST_F(MediaLayer, AGsensorEventFileIsReportedWithItsPreEventSeconds) {
  corvad->Info().fileDuration[0] = 60000;
  corvad->Info().fileDuration[2] = 1000;  // a second before
  corvad->Info().fileDuration[3] = 1000;  // and one after
  ASSERT_EQ(Command(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START, 4), (Ids{1114, 1121, 1095, 1170}));
  Advance(2000);
  ASSERT_EQ(Command(IPC_MSG_ID_CORREX_ENCODING_GSENSOR, 1), (Ids{1104}));
  Advance(1500);
  ASSERT_EQ(Reports(2), (Ids{1105, 1127}));
  const std::string ev = LastPath(1105);
  ASSERT_EQ(ev.rfind("/mnt/mmc/EVENT/", 0), 0u) << ev;
  mediatest::Probe p = mediatest::FfProbe(correx_test::HostPath(ev));
  ASSERT_TRUE(p.ok) << p.raw;
  EXPECT_GE(p.frames, 20);  // from a key picture a second or more before
  EXPECT_LE(p.frames, 30);
  EXPECT_EQ(RecordInfoSnapshot().eventStatus, 0);
}

TEST_F(MediaLayer, MotionParkMotionRequestAndItsEventFile) {
  corvad->Info().fileDuration[6] = 1000;  // park events of a second
  corvad->Info().recordMode = 1;
  ASSERT_EQ(Command(IPC_MSG_ID_CORREX_ENCODING_PARK_START, 4), (Ids{1114, 1121, 1096, 1170}));
  VRKBB_HANDLE h = RECORD_VVR_PipelineHandle();
  // Below the front camera's threshold (6) nothing is asked.
  VRKBB_TestMotion(h, 0, 5);
  Advance(300);
  EXPECT_EQ(corvad->Drain(300), Ids{});
  VRKBB_TestMotion(h, 0, 6);
  Advance(300);
  EXPECT_EQ(Reports(1), (Ids{1108}));
  // corvad starts the motion event.
  ASSERT_EQ(Command(IPC_MSG_ID_CORREX_ENCODING_MOTION, 1), (Ids{1109}));
  Advance(1500);
  ASSERT_EQ(Reports(2), (Ids{1110, 1127}));
  EXPECT_EQ(LastPath(1110).rfind("/mnt/mmc/PARK/", 0), 0u);
  EXPECT_TRUE(mediatest::FfProbe(correx_test::HostPath(LastPath(1110))).ok);
}

TEST_F(MediaLayer, APowerOffStopStillFinishesTheFiles) {
  ASSERT_EQ(Command(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START, 4), (Ids{1114, 1121, 1095, 1170}));
  Advance(1500);
  // (The stop report itself comes from the program's main loop.)
  corvad->Send(IPC_MSG_ID_CORREX_ENCODING_POWEROFF_STOP);
  ASSERT_EQ(Reports(2), (Ids{1124, 1127}));
  auto files = mediatest::ListFolder("/mnt/mmc/INF", ".avi");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(mediatest::ReadAvi(correx_test::HostPath(files[0])).trailer);
}

// The report rules of a closed file, by kind, bad flag and state.
TEST_F(MediaLayer, ClosedFilesAreReportedByTheirRules) {
  struct Case {
    const char* name;
    int kind, bad;
    bool timelapsePark;
    int eventStatus;
    Ids want;
  } cases[] = {
      {"drive, always", 1, -1, false, 0, {1124, 1127}},
      {"event cut by its size", 2, -1, false, 1, {}},
      {"event", 2, 0, false, 1, {1105, 1127}},
      {"event too short: removed, still reported", 2, 2, false, 1, {1105, 1127}},
      {"event unfinished: kept for repair, reported", 2, VRKBB_DONE_UNFINISHED, false, 1, {1105, 1127}},
      {"manual unfinished", 8, VRKBB_DONE_UNFINISHED, false, 3, {1107, 1127}},
      {"time-lapse park cut by its size", 4, -1, true, 0, {1113, 1127}},
      {"motion park cut by its size", 4, -1, false, 2, {}},
      {"manual cut by its size", 8, -1, false, 3, {}},
      {"manual", 8, 0, false, 3, {1107, 1127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      auto lock = RecordContextLock();
      CORREX_INFO& i = RecordCtx().info;
      i.recordMode = c.kind == 4 ? 1 : 0;
      i.timelapse.timelapsePark = c.timelapsePark;
      i.eventStatus = c.eventStatus;
    }
    RECORD_VVR_RecDone(nullptr, c.kind, "/mnt/mmc/INF/20230704_093015_INF_1.tmp", 1, c.bad);
    EXPECT_EQ(corvad->Drain(300), c.want);
  }
}

TEST_F(MediaLayer, AJpegEndsNoEvent) {
  SetInfo([](CORREX_INFO& i) {
    i.eventStatus = 3;
    i.snapshotStatus = 4;
  });
  RECORD_VVR_JPEGEncDone(nullptr, VRKBB_JPEG_USER, "/mnt/mmc/JPEG/20230704_093015_USR_1.jpg", 1);
  EXPECT_EQ(corvad->Drain(300), (Ids{1112, 1127}));
  EXPECT_EQ(RecordInfoSnapshot().eventStatus, 3);  // the manual file reports its own end
}

TEST_F(MediaLayer, StopCodesAndTheCardCheck) {
  for (int n = 0; n < 4; n++) RECORD_VVR_StopCallback(67, "FRAME-DROP");
  EXPECT_EQ(corvad->Drain(200), Ids{});
  RECORD_VVR_StopCallback(67, "FRAME-DROP");
  EXPECT_EQ(corvad->Drain(200), Ids{1115});
  RECORD_VVR_StopCallback(1, "OK");  // ends the run, reported never
  for (int n = 0; n < 4; n++) RECORD_VVR_StopCallback(67, "FRAME-DROP");
  RECORD_VVR_StopCallback(96, "WRITE-ERR");
  EXPECT_EQ(corvad->Drain(200), Ids{1115});

  EXPECT_EQ(RECORD_VVR_CardCheck(), 0);  // no status nodes
  const std::string node = "/sys/devices/platform/soc/sdc1/sunxi_identify_sd_status";
  correx_test::MakeDirs("/sys/devices/platform/soc/sdc1");
  std::ofstream(correx_test::HostPath(node)) << "0\n";
  EXPECT_EQ(RECORD_VVR_CardCheck(), 0);
  std::ofstream(correx_test::HostPath(node)) << "130\n";
  EXPECT_EQ(RECORD_VVR_CardCheck(), -1);
  standin::Report r;
  ASSERT_TRUE(corvad->WaitFor(1115, 1000, &r));
  EXPECT_EQ(r.Int(), 99);
  EXPECT_EQ(RecordInfoSnapshot().offReason, 11);
  ::unlink(correx_test::HostPath(node).c_str());
}

TEST_F(MediaLayer, TheImageTuningFileFollowsTheModeAndTheFlags) {
  correx_test::MakeDirs("/mnt/blackbox/bin/isp-ini/linear");
  correx_test::MakeDirs("/mnt/blackbox/bin/isp-ini/wdr");
  for (const char* dir : {"linear", "wdr"}) {
    std::ofstream(correx_test::HostPath(std::string("/mnt/blackbox/bin/isp-ini/") + dir + "/isp-config.ini"))
        << "NORMAL = /isp/" << dir << "/n.ini\nTIMELAPSE=/isp/" << dir << "/t.ini\nNORMAL_NV=/isp/" << dir
        << "/nn.ini\nTIMELAPSE_NV=/isp/" << dir << "/tn.ini\n";
  }
  struct Case {
    int kind;
    bool timelapsePark, nightVision, wdr;
    const char* want;
  } cases[] = {
      {1, false, false, false, "/isp/linear/n.ini"}, {4, true, false, false, "/isp/linear/t.ini"},
      {4, false, false, false, "/isp/linear/n.ini"}, {1, false, true, false, "/isp/linear/nn.ini"},
      {4, true, true, true, "/isp/wdr/tn.ini"},      {64, false, true, true, "/isp/wdr/nn.ini"},
  };
  for (const Case& c : cases) {
    CORREX_INFO i;
    standin::FillTestInfo(&i);
    i.nightVision = c.nightVision;
    i.wdr = c.wdr;
    i.timelapse.timelapsePark = c.timelapsePark;
    ASSERT_EQ(RECORD_VVR_Init(&i), 0);
    RECORD_VVR_START_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.kind = c.kind;
    p.timelapse = i.timelapse;
    ASSERT_EQ(RECORD_VVR_Start(&p, &i), 0);
    char path[256];
    VRKBB_TestGetIsp(RECORD_VVR_PipelineHandle(), path, sizeof path);
    EXPECT_STREQ(path, c.want) << c.kind << c.timelapsePark << c.nightVision << c.wdr;
    // A mode change follows the same rule.
    if (c.kind == 1 && !c.nightVision) {
      RECORD_VVR_DriveToTimelapse(0);
      VRKBB_TestGetIsp(RECORD_VVR_PipelineHandle(), path, sizeof path);
      EXPECT_STREQ(path, "/isp/linear/t.ini");
    }
    RECORD_VVR_Stop();
    RECORD_VVR_DeInit();
  }
  // The card's own tuning file wins whenever it is there.
  correx_test::WriteFile("/mnt/mmc/isp_config/v5_kx_normal_isp_data.ini", 10);
  CORREX_INFO i;
  standin::FillTestInfo(&i);
  ASSERT_EQ(RECORD_VVR_Init(&i), 0);
  RECORD_VVR_START_PARAM p;
  std::memset(&p, 0, sizeof p);
  p.kind = 1;
  ASSERT_EQ(RECORD_VVR_Start(&p, &i), 0);
  char path[256];
  VRKBB_TestGetIsp(RECORD_VVR_PipelineHandle(), path, sizeof path);
  EXPECT_STREQ(path, "/mnt/mmc/isp_config/v5_kx_normal_isp_data.ini");
  RECORD_VVR_Stop();
  RECORD_VVR_DeInit();
}

TEST_F(MediaLayer, TheAudioDumpTakesTheSoundWhileItRuns) {
  ASSERT_EQ(Command(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START, 4), (Ids{1114, 1121, 1095, 1170}));
  ASSERT_EQ(RECORD_VVR_AudioDump("/mnt/mmc/dump.pcm"), 0);
  Advance(1500);  // ten blocks of 150 ms
  ASSERT_EQ(RECORD_VVR_AudioDump(nullptr), 0);
  Advance(600);
  std::vector<uint8_t> pcm = mediatest::ReadFile(correx_test::HostPath("/mnt/mmc/dump.pcm"));
  EXPECT_EQ(pcm.size(), 10u * 4800u);
  // Video channels are counted from 1 for the live stream.
  EXPECT_EQ(RECORD_VVR_SetLiveChannel(0), -1);
}

// A card run by the file index: the card start lists it through the index,
// and with the index's kind 2 the pipeline gets the storage-table stubs,
// which name no file.
TEST_F(MediaLayer, ACardRunByTheFileIndex) {
  correx_test::WriteFile("/mnt/mmc/INF/20230704_093015_INF_1.avi", 10);
  correx_test::WriteFile("/mnt/mmc/INF/20230704_093017_INF_1.avi", 10);
  bb::filedb::testing::VflistSupport("/mnt/mmc", 2);
  ASSERT_EQ(Command(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START, 3), (Ids{1121, 1095, 1170}));
  EXPECT_EQ(last[0].Int(), 2);  // the index's file count
  Advance(3000);
  EXPECT_EQ(corvad->Drain(300), Ids{});
  EXPECT_TRUE(mediatest::ListFolder("/mnt/mmc/INF", ".tmp").empty());
  EXPECT_EQ(mediatest::ListFolder("/mnt/mmc/INF", ".avi").size(), 2u);
  bb::filedb::testing::VflistSupport("/mnt/mmc", 0);
  vflist_close();
}

// A recording cut by a power cut is found at the next card start, mended
// by the repair tool and given its final name.
TEST_F(MediaLayer, AnUnfinishedRecordingIsRepairedAtCardStart) {
  const std::string avimend = mediatest::AvimendPath();
  if (avimend.empty()) GTEST_SKIP() << "the repair tool is not built";
  correx_test::MakeDirs("/mnt/blackbox/bin");
  const std::string tool = correx_test::HostPath(kRecordRepairTool);
  ::unlink(tool.c_str());
  ASSERT_EQ(::symlink(avimend.c_str(), tool.c_str()), 0);
  // Thirty pictures and the headers, as a live writer leaves them.
  const std::string cut = "/mnt/mmc/INF/20230704_093015_INF_1.tmp";
  correx_test::MakeDirs("/mnt/mmc/INF");
  {
    bb::media::SimCamera cam;
    cam.Configure(0, 128, 72);
    bb::media::H264Encoder enc;
    ASSERT_TRUE(enc.Open({128, 72, 10, 300000, 10}));
    bb::media::AviStreams st;
    st.width = 128;
    st.height = 72;
    st.fps = 10;
    st.text = true;
    bb::media::AviWriter w;
    ASSERT_TRUE(w.Open(correx_test::HostPath(cut), "/mnt/mmc/INF/20230704_093015_INF_1.avi", st, 0));
    std::vector<uint8_t> au;
    for (int n = 0; n < 30; n++) {
      bool key = false;
      ASSERT_TRUE(enc.Encode(cam.Capture(n * 100000, 0), n == 0, &au, &key));
      ASSERT_EQ(w.WriteVideo(au.data(), au.size(), key), bb::media::AviWriter::kOk);
    }
    w.Abandon();
  }
  CORREX_INFO i;
  standin::FillTestInfo(&i);
  {
    auto lock = RecordContextLock();
    RecordCtx().info = i;
  }
  struct tm clock {};
  int count = 0;
  ASSERT_EQ(RECORD_VVR_SDInit(1, &clock, &count), 0);
  const std::string fixed = "/mnt/mmc/INF/20230704_093015_INF_1.avi";
  EXPECT_FALSE(correx_test::Exists(cut));
  ASSERT_TRUE(correx_test::Exists(fixed));
  EXPECT_EQ(count, 1);
  mediatest::Probe p = mediatest::FfProbe(correx_test::HostPath(fixed));
  ASSERT_TRUE(p.ok) << p.raw;
  EXPECT_EQ(p.frames, 29);  // the last picture, with nothing after it, is not kept
  RECORD_VVR_FileMan_DeInit();
}

}  // namespace
