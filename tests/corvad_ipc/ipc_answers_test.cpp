// The answers on queue 7000, byte for byte against records built here from
// the values the test put in place, and what the setting requests store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/ipc/app_records.h"
#include "app/shell/app_programs.h"
#include "app/state/app_info.h"
#include "app/state/app_state.h"
#include "drivers/device_drv.h"
#include "drivers/gsensor.h"
#include "ipc_fixture.h"
#include "records/http_answers.h"
#include "settings/settings.h"
#include "sim/chip_board.h"
#include "sim/sim_board.h"
#include "support/log_capture.h"
#include "test_root.h"

namespace ipc_test {
namespace {

template <size_t N>
void Put(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
}

class IpcAnswer : public IpcTest {
 protected:
  // The one message on queue 7000.
  Sent Answer() {
    std::vector<Sent> sent = TakeSent(7000);
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? Sent{} : sent[0];
  }

  static void StoreStream(const NETWORK_STREAM_INFO& s) {
    std::lock_guard<std::mutex> lock(AppStreamInfoMutex());
    *AppGetStreamInfo() = s;
  }

  static NETWORK_STREAM_INFO Stream() {
    NETWORK_STREAM_INFO s{};
    Put(s.interface, "wlan0");
    Put(s.ssid, "\"Cam_KT-71A\"");
    Put(s.wpapsk, "\"s3cretKey!\"");
    s.video = 1;
    return s;
  }
};

TEST_F(IpcAnswer, InformationAnswerHoldsTheDeviceAndTheStoredNetwork) {
  Dev().kernel = "5.10.0-board";
  Dev().rears = 1;
  Dev().mac = "02:00:00:12:34:56";
  Dev().safecam = "DB2401";
  StoreStream(Stream());
  Handle(1171, {});

  NET_INFORMATION want{};
  Put(want.name, "corvad");
  Put(want.company, "Orvel");
  Put(want.model, GetModelName());
  Put(want.version, "1.00");
  Put(want.osversion, "Linux 5.10.0-board");
  Put(want.protocol, "RTP/RTSP");
  Put(want.vchannels, "2");
  Put(want.macaddress, "02:00:00:12:34:56");
  Put(want.ongpsver, "DB2401");
  Put(want.ssid, "\"Cam_KT-71A\"");
  Put(want.netpasswd, "\"s3cretKey!\"");
  Sent a = Answer();
  EXPECT_EQ(a.id, 7001u);
  EXPECT_EQ(a.data, BytesOf(want));
  EXPECT_STREQ(want.model, "KT-71A");
  // correx needs the key; the log never shows it.
  EXPECT_NE(Log().find("Get Information corvad, Orvel, KT-71A, 1.00, Linux 5.10.0-board, RTP/RTSP, 2, "
                       "02:00:00:12:34:56, DB2401, \"Cam_KT-71A\""),
            std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("s3cretKey"), std::string::npos);
}

TEST_F(IpcAnswer, StreamRequestsKeepTheNetworkCorlinkReported) {
  // correx fills a live-view or file-stream request with the stream's own
  // fields only; the answers still carry the network name and key.
  for (uint32_t id : {1170u, 1176u, 1182u}) {
    SCOPED_TRACE(id);
    StoreStream(Stream());
    NETWORK_STREAM_INFO request{};
    Put(request.interface, "wlan0");
    Put(request.ipaddress, "127.0.0.1");
    request.port = 5004;
    Handle(id, BytesOf(request));
    TakePosts();
    TakeAllSent();
    NETWORK_STREAM_INFO stored;
    {
      std::lock_guard<std::mutex> lock(AppStreamInfoMutex());
      stored = *AppGetStreamInfo();
    }
    EXPECT_STREQ(stored.ssid, "\"Cam_KT-71A\"");
    EXPECT_STREQ(stored.wpapsk, "\"s3cretKey!\"");
    EXPECT_STREQ(stored.ipaddress, "127.0.0.1");
    EXPECT_EQ(stored.port, 5004);
  }
}

TEST_F(IpcAnswer, StatusAnswerHoldsTheStatusRecordInHundredths) {
  CORVAD_INFO* info = GetBlackBoxAppInfo();
  info->bootCount = 17;
  info->recordStatus = 1;
  info->recordMode = 1;
  info->gpsStatus = 2;
  info->voltageLevel = 12.7f;  // held as 12.6999998
  info->temperature = 41;
  info->gsensorX = 0.25f;
  info->gsensorY = -1.5f;
  info->gsensorZ = 0.999f;
  Dev().rears = 2;
  Dev().safecam = "DB2401";
  StoreStream(Stream());
  Handle(1192, {});

  NET_STATUS want{};
  want.bootcount = 17;
  want.recmode = 1;
  want.gpsstatus = 2;
  want.voltage = 1270;
  want.temperature = 41;
  want.g_sensor_x = 25;
  want.g_sensor_y = -150;
  want.g_sensor_z = 99;
  want.rearcam = 2;
  Put(want.ongpsver, "DB2401");
  Put(want.ssid, "\"Cam_KT-71A\"");
  want.drivemode = 1;
  Sent a = Answer();
  EXPECT_EQ(a.id, 7003u);
  EXPECT_EQ(a.data, BytesOf(want));
  EXPECT_NE(Log().find("Get Status gps(2) volt(1270) temp(41) rear(2) ongps(DB2401) ssid(\"Cam_KT-71A\") drivemode(1)"),
            std::string::npos);
}

// The status refresh reads the drivers the board has: the accelerometer
// of a board resting level reaches the phone's status as 1 g on z, and in
// factory mode the clock chip's time and kind reach the status record.
TEST_F(IpcAnswer, StatusRefreshCarriesTheBoardsAccelerometerAndClockChip) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  bb::sim::Board board(corvad_test::Root());
  ASSERT_EQ(bb::sim::SetAccel(board, 0.0, 0.0, 1.0), 0);
  std::tm chip = {};
  chip.tm_year = 2024 - 1900;
  chip.tm_mon = 6;
  chip.tm_mday = 4;
  chip.tm_hour = 9;
  chip.tm_min = 30;
  chip.tm_sec = 15;
  ASSERT_EQ(bb::sim::SetRtcTime(board, static_cast<int64_t>(timegm(&chip))), 0);
  ASSERT_EQ(DeviceDrvCreateDriver(10), 1);
  ASSERT_EQ(DeviceDrvCreateDriver(2), 1);
  float z = 0.0f;
  ASSERT_TRUE(bbtest::Eventually([&] {
    gsensorDrv.Get()->GetGValueFloat(nullptr, nullptr, &z);
    return z > 0.9f;
  })) << "no sample from the accelerometer";

  AppGetState()->factoryMode = 1;
  AppInfoUpdate();
  Handle(1192, {});
  Sent a = Answer();
  NET_STATUS got{};
  ASSERT_EQ(a.data.size(), sizeof got);
  std::memcpy(&got, a.data.data(), sizeof got);
  EXPECT_EQ(got.g_sensor_x, 0);
  EXPECT_EQ(got.g_sensor_y, 0);
  EXPECT_GE(got.g_sensor_z, 95);
  EXPECT_LE(got.g_sensor_z, 100);

  CORVAD_INFO info = AppInfoSnapshot();
  EXPECT_EQ(info.rtcYear, 2024);
  EXPECT_EQ(info.rtcMonth, 7);
  EXPECT_EQ(info.rtcDay, 4);
  EXPECT_EQ(info.rtcHour, 9);
  EXPECT_EQ(info.rtcMinute, 30);
  EXPECT_GE(info.rtcSecond, 15);
  EXPECT_LE(info.rtcSecond, 25);
  EXPECT_EQ(info.extRtcExist, 4) << "the S-35390A";

  AppGetState()->factoryMode = 0;
  DeviceDrvDestroyDriver(2);
  DeviceDrvDestroyDriver(10);
}

TEST_F(IpcAnswer, LaneLinesAreAnsweredAndStoredWithinThePicture) {
  SetAdasHorizonValue(500);
  SetAdasBonnetValue(900);
  SetAdasCenterValue(1000);
  Handle(1197, {});
  NET_LDWS_LINE want{1920, 1080, 500, 900, 1000};
  Sent a = Answer();
  EXPECT_EQ(a.id, 7004u);
  EXPECT_EQ(a.data, BytesOf(want));

  // A centre past the picture's width is left as it was; the rest is
  // stored, and the request is answered either way.
  Handle(1198, Words({1920, 1080, 520, 880, 1921}));
  a = Answer();
  EXPECT_EQ(a.id, 7005u);
  EXPECT_TRUE(a.data.empty());
  EXPECT_EQ(GetAdasHorizonValue(), 520);
  EXPECT_EQ(GetAdasBonnetValue(), 880);
  EXPECT_EQ(GetAdasCenterValue(), 1000);
  EXPECT_EQ(TakePosts(), (std::vector<Post>{{100, 457, 0, 0, {}}}));
}

TEST_F(IpcAnswer, AdasAnswerPlacesTheStoredRegionInThePicture) {
  SetAdasRatio(80);
  SetAdasXroi(10);
  SetAdasYroi(-5);
  SetAdasLDWSSensitivityValue(2, 0);
  SetAdasCarType(0);
  StoreStream(Stream());
  Handle(1199, {});

  // 80 % of 1920 x 1080 is 1536 x 864, centred at 192, 108; the offsets
  // move it by 10 x 1920/800 = 24 and -5 x 1080/480 = -11.25.
  NET_ADAS want{};
  want.version = 2;
  want.channel = 1;
  want.width = 1920;
  want.height = 1080;
  want.roi_x = 216;
  want.roi_y = 97;
  want.roi_w = 1536;
  want.roi_h = 864;
  want.ldws_sense_left = 3;
  want.ldws_sense_right = 1;
  want.rcws_trunk_y = 1;
  Sent a = Answer();
  EXPECT_EQ(a.id, 7006u);
  EXPECT_EQ(a.data, BytesOf(want));

  // A region pushed past the edge stays inside the picture.
  SetAdasXroi(400);
  SetAdasYroi(-240);
  Handle(1199, {});
  want.roi_x = 1920 - 1536;
  want.roi_y = 0;
  EXPECT_EQ(Answer().data, BytesOf(want));
}

TEST_F(IpcAnswer, AdasSetStoresTheRegionAndSendsTheRegionCommand) {
  NET_ADAS r{};
  r.version = 2;
  r.channel = 2;
  r.width = 1920;
  r.height = 1080;
  r.roi_x = 216;
  r.roi_y = 97;
  r.roi_w = 1536;
  r.roi_h = 864;
  r.ldws_sense_left = 3;
  r.ldws_sense_right = 2;
  r.rcws_trunk_y = 0;
  Handle(1200, BytesOf(r));

  EXPECT_EQ(GetAdasXroi(), 10);   // (216 - 192) / 2.4
  EXPECT_EQ(GetAdasYroi(), -5);   // (97 - 108) / 2.25, rounded
  EXPECT_EQ(GetAdasRatio(), 80);
  int left = -1, right = -1;
  GetAdasLDWSSensitivityValue(&left, &right);
  EXPECT_EQ(left, 2);
  EXPECT_EQ(right, 1);
  EXPECT_EQ(GetAdasCarType(), 1);  // trunk line 0 on the rear channel

  const CORREX_INFO& shared = *AppGetRecordInfo();
  EXPECT_EQ(shared.adasParam.ldwsDebug, (1 & 15) | (2 << 4));
  EXPECT_EQ(shared.adasParam.ldwsRightAngle, 10);
  EXPECT_EQ(shared.adasParam.ldwsLeftAngle, -5);
  EXPECT_EQ(shared.adasParam.stopngoDebug, 1);
  EXPECT_EQ(shared.adasParam.regionMove, 0) << "the mark travels in the command's copy only";

  std::vector<Sent> region = TakeSent(4000);
  ASSERT_EQ(region.size(), 1u);
  EXPECT_EQ(region[0].id, 4066u);
  CORREX_INFO sent;
  ASSERT_EQ(region[0].data.size(), sizeof sent);
  std::memcpy(&sent, region[0].data.data(), sizeof sent);
  CORREX_INFO expected = shared;
  expected.adasParam.regionMove = 1;
  EXPECT_EQ(std::memcmp(&sent, &expected, sizeof sent), 0);

  Sent a = Answer();
  EXPECT_EQ(a.id, 7007u);
  EXPECT_TRUE(a.data.empty());
  EXPECT_EQ(TakePosts(), (std::vector<Post>{{100, 457, 0, 0, {}}}));
  // The speed-camera settings go to the GPS driver: on, distance, volume
  // (the speaker's), speed unit.
  ASSERT_EQ(Dev().safecamSettings.size(), 1u);
  EXPECT_EQ(Dev().safecamSettings[0],
            (std::vector<int>{1, GetSafecamDistance(), GetSafecamVolume(), GetGpsSpeedTypeValue()}));

  // Round trip: the answer gives back the region that was set.
  Handle(1199, {});
  NET_ADAS back;
  Sent again = Answer();
  ASSERT_EQ(again.data.size(), sizeof back);
  std::memcpy(&back, again.data.data(), sizeof back);
  EXPECT_EQ(back.roi_x, 216);
  EXPECT_EQ(back.roi_y, 97);
  EXPECT_EQ(back.ldws_sense_left, 3);
  EXPECT_EQ(back.ldws_sense_right, 2);
}

TEST_F(IpcAnswer, AdasSetRefusesAnotherResolutionAndARegionPastThePicture) {
  NET_ADAS r{};
  r.version = 2;
  r.channel = 2;
  r.width = 1280;
  r.height = 720;
  r.roi_w = 100;
  r.roi_h = 100;
  r.ldws_sense_left = 3;
  r.ldws_sense_right = 3;
  r.rcws_trunk_y = 0;
  Handle(1200, BytesOf(r));
  EXPECT_EQ(Answer().id, 7007u);
  EXPECT_TRUE(TakeSent(4000).empty());
  EXPECT_TRUE(TakePosts().empty());
  int left = -1, right = -1;
  GetAdasLDWSSensitivityValue(&left, &right);
  EXPECT_EQ(left, GetSettingDefaultValue(63));
  EXPECT_NE(Log().find("\033[33mSet ADAS[2] : Different resolution! (1280x720?)\033[0m\n"), std::string::npos);

  // The right size, but the region runs past the right edge: sensitivities
  // and vehicle type are stored, the region is not.
  r.width = 1920;
  r.height = 1080;
  r.roi_x = 1000;
  r.roi_w = 1000;
  Handle(1200, BytesOf(r));
  EXPECT_EQ(GetAdasXroi(), 0);
  EXPECT_EQ(GetAdasRatio(), GetSettingDefaultValue(203));
  GetAdasLDWSSensitivityValue(&left, &right);
  EXPECT_EQ(left, 2);
  EXPECT_EQ(right, 2);
  EXPECT_EQ(GetAdasCarType(), 1);
  EXPECT_NE(Log().find("ROI range over! (1000+1000 > 1920"), std::string::npos);
  EXPECT_EQ(TakeSent(4000).size(), 1u);
}

TEST_F(IpcAnswer, TriggerSwitchesRoundTrip) {
  // Right after a run's start the function byte is 0.
  Handle(1201, {});
  NET_ADAS_TRIGGER want{};
  want.version = 2;
  want.ldws_speed = 50;
  want.fcws_speed = 50;
  want.rcws_speed = 30;
  want.ongps_on = GetSafecamSettingValue();
  Sent a = Answer();
  EXPECT_EQ(a.id, 7006u);
  EXPECT_EQ(a.data, BytesOf(want));

  NET_ADAS_TRIGGER set{};
  set.version = 2;
  set.ldws_on = 1;
  set.fcws_on = 0;
  set.rcws_on = 1;
  set.fvsa_on = 0;
  set.tlds_on = 1;
  set.ongps_on = 0;
  Handle(1202, BytesOf(set));
  EXPECT_EQ(Answer().id, 7007u);
  EXPECT_EQ(GetAdasTypeValue(60), 1);
  EXPECT_EQ(GetAdasTypeValue(62), 0);
  EXPECT_EQ(GetAdasTypeValue(80), 1);
  EXPECT_EQ(GetAdasTypeValue(61), 0);
  EXPECT_EQ(GetAdasTypeValue(83), 1);
  EXPECT_EQ(GetSafecamSettingValue(), 0);
  EXPECT_EQ(AppGetRecordInfo()->adas, 0x01 | 0x08 | 0x10);
  std::vector<Sent> region = TakeSent(4000);
  ASSERT_EQ(region.size(), 1u);
  EXPECT_EQ(region[0].data[701], 1);

  Handle(1201, {});
  want.ldws_on = 1;
  want.rcws_on = 1;
  want.tlds_on = 1;
  want.ongps_on = 0;
  EXPECT_EQ(Answer().data, BytesOf(want));

  // Another version sets only lane departure, its speed and stop-and-go,
  // and sends no region command.
  set.version = 1;
  set.ldws_on = 0;
  set.ldws_speed = 70;
  set.fcws_on = 1;
  set.fvsa_on = 1;
  Handle(1202, BytesOf(set));
  EXPECT_EQ(Answer().id, 7007u);
  EXPECT_EQ(GetAdasTypeValue(60), 0);
  EXPECT_EQ(GetSettingValue(67), 70);
  EXPECT_EQ(GetAdasTypeValue(61), 1);
  EXPECT_EQ(GetAdasTypeValue(62), 0);
  EXPECT_TRUE(TakeSent(4000).empty());
}

}  // namespace
}  // namespace ipc_test
