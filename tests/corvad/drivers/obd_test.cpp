// The OBD adapter's driver: the handshake against a scripted adapter on the
// board's serial line (resends and the give-up on the manual clock), the
// parse of the adapter's lines, the eco classes and the replay of a
// recorded log from the card.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/obd.h"
#include "settings/settings.h"
#include "sim/serial_line.h"
#include "sim/temp_board.h"
#include "support/log_capture.h"
#include "timer/timer_testing.h"

namespace {

// Eleven items in the order the driver asks for with OBD+SBR+BMC: SPD 50, RPM 2000, BAT 13900 and
// so on to SBK. The driver takes a line only with exactly this number of items.
const char kBroadcast[] = "OBD+SBR+MES=50,2000,13900,1234,10,ON,OFF,ON,-15,D,OFF";

// The adapter at the far end of /dev/ttyAMA1: it keeps the commands it gets
// (without CR LF) and answers the n-th time a command came with
// answer(command, n): a line, or "" for silence. By default it accepts
// every command as an adapter does.
class Adapter {
 public:
  using AnswerFn = std::function<std::string(const std::string& command, int n)>;

  // line_ is the last member, so the peer callback stops before the fields it uses are destroyed.
  Adapter(const std::string& root, AnswerFn answer = Accept) : answer_(std::move(answer)), line_(root, CObd::kDevice) {
    line_.SetPeer([this](const std::string& bytes) { OnBytes(bytes); });
  }

  static std::string Accept(const std::string& command, int) {
    // The first eleven characters name the command without its ? or < part: OBD+SBR+BRT<1000 is
    // answered with OBD+SBR+BRT=OK.
    const std::string key = command.substr(0, 11);
    if (key == "OBD+INF+VER") return "OBD+INF+VER=1.02,20200101";
    if (key == "OBD+SRR+BAT") return "OBD+SRR+BAT=13800";
    return key + "=OK";
  }

  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }
  // Matches the whole command with its arguments, and gives 0 for one that has not come.
  int Count(const std::string& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_[command];
  }
  int Send(const std::string& line) { return line_.Send(line); }

 private:
  // Bytes are kept until a CR LF completes a command, so a command may come in pieces. The answers
  // go out after the lock is released.
  void OnBytes(const std::string& bytes) {
    std::vector<std::string> answers;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ += bytes;
      size_t end;
      while ((end = pending_.find("\r\n")) != std::string::npos) {
        std::string command = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        commands_.push_back(command);
        // Counted per full command text and before the call, so n is 1 the first time.
        std::string a = answer_(command, ++seen_[command]);
        if (!a.empty()) answers.push_back(a);
      }
    }
    for (const std::string& a : answers) line_.Send(a);
  }

  AnswerFn answer_;
  std::mutex mutex_;
  std::string pending_;
  std::vector<std::string> commands_;
  std::map<std::string, int> seen_;
  bb::sim::SerialLine line_;
};

class Obd : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("BB_DEBUG_OBD", "1", 1); }

  bb::timer::testing::ManualClock clock_;
  // The options are filled in by a lambda called on the spot, because the board takes them when it
  // is built. The mounted card is for the replay test.
  bb::sim::TempBoard board_{[] {
    bb::sim::BoardOptions o;
    o.cardMounted = true;
    return o;
  }()};
  bbtest::LogCapture log_;
};

OBD_DIS_INFO Info(CObd& obd) {
  OBD_DIS_INFO info;
  obd.GetOBDDisplayInfo(&info);
  return info;
}

TEST_F(Obd, TheHandshakeSetsTheAdapterUpAndBroadcastsFill) {
  // The power rule follows the device's low-voltage limit and park-off
  // time; an unlimited park time is 30 days.
  struct Row {
    // The battery voltage is in millivolts: 13800 is taken as a 12 V vehicle and 26000 as a 24 V
    // one.
    const char* battery;
    int parkOffLevel;
    const char* power;
    int voltageType;
  } rows[] = {
      {"13800", 2, "OBD+INF+PWR<ENB,11900,86400", 12},
      {"26000", 4, "OBD+INF+PWR<ENB,23900,2592000", 24},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.battery);
    log_.Clear();
    // The same setting in both rows, so the different limits, 11900 and 23900, come from the
    // voltage the adapter reported.
    SetNetLowBatteryVoltageSettingValue(1);
    // Level 2 gives 86400 seconds, one day; level 4 is the unlimited one, 30 * 86400 = 2592000.
    SetNetParkOffTimeSettingValue(row.parkOffLevel);
    Adapter adapter(board_.root(), [&](const std::string& command, int n) {
      return command == "OBD+SRR+BAT?" ? std::string("OBD+SRR+BAT=") + row.battery : Adapter::Accept(command, n);
    });
    CObd obd(21, "OBD Driver");
    obd.Enable();
    ASSERT_TRUE(bbtest::Eventually([&] { return adapter.Count("OBD+SBR+BRT<1000") == 1; }));
    // The order matters: the battery is read before the power rule is sent, because the rule's
    // voltage limit depends on the answer.
    EXPECT_EQ(adapter.Commands(), (std::vector<std::string>{"OBD+SBR+BRP<0", "OBD+INF+VER?", "OBD+SRR+BAT?",
                                                            row.power, "OBD+SBR+BMC<SPD,RPM,BAT,TDK,ACP,FBK,RLL,LLL,SWA,GEP,SBK",
                                                            "OBD+SBR+BRT<1000"}));
    EXPECT_EQ(board_->Journal("serial").back(), "/dev/ttyAMA1 115200 8N1 lines");
    EXPECT_EQ(obd.IsConnect(), 1);
    // The finished handshake only makes the adapter connected; ready waits for the first
    // broadcast.
    EXPECT_EQ(obd.IsReady(), 0);
    EXPECT_EQ(obd.GetVoltageType(), row.voltageType);
    EXPECT_EQ(Info(obd).valid, 0) << "nothing to show before the broadcast";

    adapter.Send(kBroadcast);
    ASSERT_TRUE(bbtest::Eventually([&] { return obd.IsReady() == 1; }));
    OBD_DIS_INFO info = Info(obd);
    EXPECT_STREQ(info.version, "1.02");
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.speed, 50);
    EXPECT_EQ(info.rpm, 2000);
    EXPECT_EQ(info.battery, 13900);
    EXPECT_EQ(info.distance, 1234);
    EXPECT_EQ(info.footBrake, 1);
    // RLL counts 1 and LLL counts 2. The broadcast has RLL off and LLL on.
    EXPECT_EQ(info.lamps, 2);
    EXPECT_EQ(info.steering, -15);
    EXPECT_EQ(info.gear, 'D');
    EXPECT_EQ(info.eco, 1);
    EXPECT_EQ(obd.GetACC(), 1);
    EXPECT_TRUE(log_.Has(" OBD Connect "));
    EXPECT_TRUE(log_.Has(" OBD Ready "));
  }
}

TEST_F(Obd, ACommandGoesAgainAfterAFailAndAfterTwoSecondsOfSilence) {
  Adapter adapter(board_.root(), [](const std::string& command, int n) {
    // Compares only the start of the command, since the numbers after it depend on the settings.
    if (command.rfind("OBD+INF+PWR", 0) == 0 && n == 1) return std::string("OBD+INF+PWR=NG");
    if (command == "OBD+SBR+BMC<SPD,RPM,BAT,TDK,ACP,FBK,RLL,LLL,SWA,GEP,SBK" && n == 1) return std::string();
    return Adapter::Accept(command, n);
  });
  CObd obd(21, "OBD Driver");
  obd.Enable();
  // Six commands: stop, version, battery, the power rule twice and the item list, which then stays
  // unanswered.
  ASSERT_TRUE(bbtest::Eventually([&] { return adapter.Commands().size() == 6; }));
  EXPECT_TRUE(log_.Has("Power Setting Fail(7):NG\n"));
  std::vector<std::string> c = adapter.Commands();
  EXPECT_EQ(c[3], c[4]) << "the refused power rule went again";
  EXPECT_EQ(c[5].substr(0, 12), "OBD+SBR+BMC<");

  // The refusal was repeated without moving the clock; silence is only noticed when the two
  // seconds have passed.
  clock_.Advance(2000);
  ASSERT_TRUE(bbtest::Eventually([&] { return adapter.Count("OBD+SBR+BRT<1000") == 1; }));
  c = adapter.Commands();
  // The six from before, the repeated item list and the final broadcast rate.
  ASSERT_EQ(c.size(), 8u);
  EXPECT_EQ(c[6], c[5]) << "the unanswered item list went again";
  EXPECT_TRUE(log_.Has("----->>>>> OBD Not command response. retry\n"));
}

TEST_F(Obd, NoAdapterAfterThreeUnansweredStops) {
  Adapter adapter(board_.root(), [](const std::string&, int) { return std::string(); });
  CObd obd(21, "OBD Driver");
  obd.Enable();
  for (int stops = 1; stops <= 3; ++stops) {
    // Waits for each sending before moving the clock, so that each second runs out on a command
    // already sent.
    ASSERT_TRUE(bbtest::Eventually([&] { return adapter.Count("OBD+SBR+BRP<0") == stops; })) << stops;
    clock_.Advance(1000);
  }
  ASSERT_TRUE(bbtest::Eventually([&] { return obd.IsConnect() == -1; }));
  EXPECT_EQ(obd.IsReady(), -1);
  EXPECT_TRUE(log_.Has("----->>>>> OBD Not response. retry(2)\n"));
  EXPECT_TRUE(log_.Has(" NO OBD "));
  // After giving up the driver sends nothing more, neither a fourth stop nor the rest of the
  // handshake.
  EXPECT_EQ(adapter.Commands().size(), 3u);
}

TEST_F(Obd, TheAdapterLinesParse) {
  CObd obd(21, "OBD Driver");  // no adapter on this board: the thread ends
  obd.SetReady(1);
  // Each line comes after this one; what it leaves unchanged keeps these.
  const std::string base = "OBD+SBR+MES=30,1500,14000,100,5,OFF,OFF,ON,0,P,ON\r\n";
  struct Row {
    std::string line;
    // 12 is an accepted broadcast, 13 a refused one and 16 a line that is not recognised. A line
    // refused with 13 or 16 changes nothing: its speed of 40 must not show up.
    int code;
    // The defaults are what base leaves behind, so a row names only what its own line changes.
    // OFF,ON gives lamps 2, and 1500 rpm at speed 30 gives eco 0.
    int speed = 30, rpm = 1500, eco = 0, lamps = 2, acc = 1;
    char gear = 'P';
  } rows[] = {
      {"OBD+SBR+MES=40,1500,14000,100,5,OFF,OFF,ON,0,P\r\n", 13},         // 10 items
      {"OBD+SBR+MES=40,1500,14000,100,5,OFF,OFF,ON,0,P,ON,7\r\n", 13},    // 12 items
      {"OBD+SBR+MES=40,1500,14000,100,5,OFF,OFF,ON,0,P,ON,\r\n", 13},     // an empty twelfth
      {"OBD+SBR+MES=40,,14000,100,5,OFF,OFF,ON,0,P,ON\r\n", 13},          // an empty item
      {"OBD+SBR+MES=ERROR\r\n", 13},
      {"OBD+SBR+MES=40,1500,14000,100,5,OFF,OFF,ON,0,P,ON", 16},          // no CR LF
      {"OBD+SBR+MES=0,E,14000,100,5,OFF,OFF,ON,0,P,ON\r\n", 12, 0, 0, 1},
      {"OBD+SBR+MES=50,1500,14000,100,5,OFF,OFF,ON,0,P,ON\r\n", 12, 50, 1500, 0},
      {"OBD+SBR+MES=50,2000,14000,100,5,OFF,OFF,ON,0,P,ON\r\n", 12, 50, 2000, 1},
      {"OBD+SBR+MES=50,2500,14000,100,5,OFF,OFF,ON,0,P,ON\r\n", 12, 50, 2500, 2},
      {"OBD+SBR+MES=50,300,14000,100,5,OFF,OFF,ON,0,P,ON\r\n", 12, 50, 300, 0, 2, 0},  // engine idle: ACC off
      {"OBD+SBR+MES=60,1500,14000,100,5,OFF,OFF,ON,0,B,ON\r\n", 12, 60, 1500, 0},      // gear B unknown
      {"OBD+SBR+MES=*,1700,14000,100,5,OFF,ON,X,0,N,ON\r\n", 12, 30, 1700, 0, 2, 1, 'N'},
      {"OBD+SBR+MES=300,1.5,14000,100,5,OFF,ON,OFF,0,R,ON\r\n", 12, 30, 1500, 0, 1, 1, 'R'},  // out of range, malformed
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Parsed anew before each row, so that an item kept from before is known to come from base and
    // not from the row above.
    ASSERT_EQ(obd.ParseOBDPacket(base.c_str()), 12);
    EXPECT_EQ(obd.ParseOBDPacket(row.line.c_str()), row.code);
    OBD_DIS_INFO info = Info(obd);
    EXPECT_EQ(info.speed, row.speed);
    EXPECT_EQ(info.rpm, row.rpm);
    EXPECT_EQ(info.eco, row.eco);
    // In the line with ON,X the second lamp cannot be read, and both lamps keep the earlier value
    // 2 instead of becoming 1 or 3.
    EXPECT_EQ(info.lamps, row.lamps);
    EXPECT_EQ(info.gear, row.gear);
    EXPECT_EQ(obd.GetACC(), row.acc);
  }
  EXPECT_TRUE(log_.Has("Broadcasting Message is underlow error(13):10/11\n"));
  EXPECT_TRUE(log_.Has("Broadcasting Message is overlow error(13):7\n"));
  EXPECT_TRUE(log_.Has("OBD Message - error message. Invalid:ERROR\n"));

  // The answers to the handshake's commands.
  struct Answer {
    const char* line;
    // An accepted and a refused answer have different codes, for instance 0 and 1 for the stop
    // command. OKAY is refused, so the text has to be OK and not merely begin with it.
    int code;
  } answers[] = {
      {"OBD+SBR+BRP=OK\r\n", 0},      {"OBD+SBR+BRP=OKAY\r\n", 1},   {"OBD+INF+VER=2.10,XY\r\n", 2},
      {"OBD+SRR+BAT=13800\r\n", 4},   {"OBD+SRR+BAT=-1\r\n", 5},     {"OBD+INF+PWR=OK\r\n", 6},
      {"OBD+SBR+BMC=FAIL\r\n", 9},    {"OBD+SBR+BRT=OK\r\n", 10},    {"OBD+SBR+XYZ=OK\r\n", 16},
      {"no equals sign\r\n", 16},
  };
  for (const Answer& a : answers) EXPECT_EQ(obd.ParseOBDPacket(a.line), a.code) << a.line;
  // The later answer of -1 was refused with code 5 and left the 13800 in place.
  EXPECT_EQ(obd.GetBattery(), 13800);
  EXPECT_EQ(obd.GetVoltageType(), 12);
  // Only the part before the comma is kept as the version.
  EXPECT_STREQ(Info(obd).version, "2.10");
  EXPECT_EQ(obd.ParseOBDPacket("OBD+SRR+BAT=18000\r\n"), 4);
  EXPECT_EQ(obd.GetVoltageType(), 24);
}

TEST_F(Obd, EcoClassesBySpeedAndEngineSpeed) {
  CObd obd(21, "OBD Driver");
  struct Row {
    // Several rows sit on either side of a limit: at speed 30, 1600 rpm gives 0 and 1601 gives 1,
    // while at standstill 900 gives 1 and 901 gives 2. A negative speed gives 0 whatever the
    // engine speed.
    int rpm, speed, eco;
  } rows[] = {{900, 0, 1},   {901, 0, 2},    {1600, 30, 0}, {1601, 30, 1}, {2001, 30, 2}, {1800, 31, 0},
              {2400, 70, 1}, {2600, 90, 1},  {2800, 91, 1}, {2801, 120, 2}, {2400, 121, 0}, {3001, 200, 2},
              {5000, -1, 0}};
  for (const Row& r : rows) EXPECT_EQ(obd.CalcurateEco(r.rpm, r.speed), r.eco) << r.rpm << " rpm " << r.speed;
}

TEST_F(Obd, ARecordedLogIsReplayedALineASecondFromTheTopAgain) {
  ::mkdir(board_->CardPath("CONFIG").c_str(), 0755);
  ASSERT_EQ(board_->SetNode("/mnt/mmc/CONFIG/obd.log",
                            "OBD+SBR+MES=10,800,12500,7,0,OFF,OFF,OFF,0,D,OFF\r\n"
                            "\r\n"
                            "OBD+SBR+MES=20,900,12500,7,0,OFF,OFF,OFF,0,D,OFF\r\n"),
            0);
  // Stays silent, so the values shown can only come from the file.
  Adapter adapter(board_.root(), [](const std::string&, int) { return std::string(); });
  CObd obd(21, "OBD Driver");
  obd.Enable();
  ASSERT_EQ(obd.OpenOBDSimulationLog(), 1);
  // The replay takes the place of the adapter.
  ASSERT_TRUE(bbtest::Eventually([&] { return obd.IsEnable() == 0 && obd.IsReady() == 1; }));
  ASSERT_TRUE(bbtest::Eventually([&] { return Info(obd).speed == 10; }));
  ASSERT_TRUE(bbtest::Eventually([&] { return Info(obd).speed == 20; }));
  // Seeing the first line's speed again after the second's shows that the replay has wrapped
  // round.
  ASSERT_TRUE(bbtest::Eventually([&] { return Info(obd).speed == 10; }));
  EXPECT_TRUE(log_.Has("Simulation File(/mnt/mmc/CONFIG/obd.log) Re-Open. Simulation Start.\n"));
  EXPECT_FALSE(log_.Has("OBD Simulation step:16")) << "the empty line is skipped";
  EXPECT_EQ(obd.CloseOBDSimulationLog(), 1);
  // A second close finds nothing open and returns 0.
  EXPECT_EQ(obd.CloseOBDSimulationLog(), 0);

  // A log without a line to replay is read again once a second, not in a
  // loop.
  ASSERT_EQ(board_->SetNode("/mnt/mmc/CONFIG/obd.log", "\r\n"), 0);
  log_.Clear();
  ASSERT_EQ(obd.OpenOBDSimulationLog(), 1);
  // A real sleep, because the replay keeps its own pace and does not follow the manual clock,
  // which this test never advances.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(obd.CloseOBDSimulationLog(), 1);
  // At one reading a second, at most two fit into 1.5 seconds; a loop without a pause would log
  // far more.
  EXPECT_LE(log_.Count("Re-Open"), 2u);
}

}  // namespace
