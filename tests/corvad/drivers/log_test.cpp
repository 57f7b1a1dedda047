// The logs on the card: boot.log's records, its limit, latch and protect,
// damaged files made anew; the text logs' lines, the queue between the
// pushes and the card, and their close.
#include "drivers/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "sim/temp_board.h"
#include "support/log_capture.h"
#include "support/text.h"

namespace {

using bbtest::ReadFile;

bb::sim::BoardOptions MountedCard() {
  bb::sim::BoardOptions o;
  o.cardMounted = true;
  return o;
}

// Only the voltage varies between tests; the rest is fixed so the record texts can be compared
// whole. 45 degrees shows as 045`C, and the one rear camera leads to 2CH in the BOOT record.
LOG_SOURCES Readings(float volts) {
  LOG_SOURCES s;
  s.volts = [volts] { return volts; };
  s.adcText = [] { return std::string("1561"); };
  s.temperature = [] { return 45; };
  s.cpuTemperature = [] { return 51; };
  s.ispTemperature = [] { return 48; };
  s.lcdOffForHeat = [] { return 0; };
  s.rearCameras = [] { return 1; };
  return s;
}

class Logs : public ::testing::Test {
 protected:
  // The new log is built before the old one is destroyed by the assignment, so a test that needs
  // the old one gone first must reset log_ itself.
  CLog& Make(float volts = 12.3f) {
    log_ = std::make_unique<CLog>(20, "Log Driver", Readings(volts));
    return *log_;
  }
  std::string Card(const std::string& name) { return board_->CardPath("CONFIG/" + name); }
  std::string BootLog() { return ReadFile(Card("boot.log")); }
  // Truncates a file that is already there, so it also serves to plant a boot.log with chosen
  // content.
  void Touch(const std::string& name, const std::string& text = "") { std::ofstream(Card(name)) << text; }
  // The type text of record n.
  static std::string Record(const std::string& image, int n) { return image.substr(50 * n + 22, 26); }
  // Works on log_, so Make must have been called first. The counts are thrown away; the test that
  // checks them calls BootEnable itself.
  int Open() {
    int boots = 0, offs = 0;
    return log_->BootEnable(1, 0, &boots, &offs);
  }

  // While this lives no log thread runs on its own, so tests call WriteQueued and Step themselves
  // and the queue stays as they left it. It is declared before log_, so it is in force before a
  // log is made and ends after the log is gone.
  bb::drv::testing::StepThreadsByHand byHand_;
  bb::sim::TempBoard board_{MountedCard()};
  bbtest::LogCapture capture_;
  std::unique_ptr<CLog> log_;
};

TEST_F(Logs, BootlogTxtMakesABootLogThatRecordsThePowerOn) {
  CLog& log = Make();
  EXPECT_EQ(Open(), 0) << "no bootlog.txt";
  EXPECT_FALSE(board_->HasNode("/mnt/mmc/CONFIG/boot.log"));
  Touch("bootlog.txt");
  EXPECT_EQ(Open(), 1);
  EXPECT_EQ(log.BootLogReady(), 1);
  std::string image = BootLog();
  // The file has a fixed size: a header of 50 bytes, then 800 records of 50, which makes 40050,
  // and zero bytes up to 49152.
  ASSERT_EQ(image.size(), 49152u);
  EXPECT_EQ(image.substr(0, 50), "0001" + std::string(44, ' ') + "\r\n");
  // The stamp is 22 characters with its trailing space, so the text of record 1 runs from 50 + 22
  // = 72 to 97 and its CR LF stands at 98.
  EXPECT_TRUE(std::regex_match(image.substr(50, 22), std::regex(R"(\[\d{4}/\d\d/\d\d-\d\d:\d\d:\d\d\] )")));
  EXPECT_EQ(Record(image, 1), "BOOT 12.3V 045`C 2CH      ");
  EXPECT_EQ(image.substr(98, 2), "\r\n");
  EXPECT_EQ(image.find_first_not_of('\0', 100), std::string::npos);

  log.BootLogPush(0, 1, 0);
  image = BootLog();
  EXPECT_EQ(image.substr(0, 4), "0002");
  EXPECT_EQ(Record(image, 2), "DRIVE ON                  ");
}

TEST_F(Logs, EveryTypeHasATextOfTwentySixCharactersButSixteenAndSeventeen) {
  // Starts one below and ends one above the known range, so both ends of the type check are
  // covered.
  for (int type = -1; type <= 31; ++type) {
    std::string text;
    bool known = BootLogText(type, 1, 12.3f, 45, 2, &text);
    EXPECT_EQ(known, type >= 0 && type <= 30 && type != 16 && type != 17) << type;
    // Holds for refused types too: their text is UNKNOWN padded to the same width, which keeps a
    // record at its fixed length.
    EXPECT_EQ(text.size(), 26u) << type << ": " << text;
  }
  std::string text;
  BootLogText(18, 0, 0, 0, 1, &text);
  EXPECT_EQ(text, "START-ERROR               ");
  // The value is shown in hexadecimal, and the padding shrinks to keep the 26 characters.
  BootLogText(20, 0x2001, 0, 0, 1, &text);
  EXPECT_EQ(text, "ENC-ERROR(2001)           ");
  BootLogText(23, -1, 0, 0, 1, &text);
  EXPECT_EQ(text, "BB-ERROR                  ");
}

TEST_F(Logs, AVoltageBelowTenEndsTheRecordInANulByte) {
  Touch("bootlog.txt");
  Make(9.5f);
  ASSERT_EQ(Open(), 1);
  std::string image = BootLog();
  // 9.5V is one character shorter than 12.3V and the padding does not make up for it, so the text
  // has 25 characters and the CR LF moves from 98 to 97. Byte 99 stays zero and the record still
  // fills its 50 bytes.
  EXPECT_EQ(image.substr(72, 25), "BOOT 9.5V 045`C 2CH      ");
  // The length is given because a plain literal would end at its zero byte.
  EXPECT_EQ(image.substr(97, 3), std::string("\r\n\0", 3));
}

TEST_F(Logs, EightHundredRecordsAreKeptTheOldestGoing) {
  Touch("bootlog.txt");
  CLog& log = Make();
  ASSERT_EQ(Open(), 1);  // record 1, BOOT
  // With the BOOT record these 799 make exactly 800, the most the file holds.
  for (int i = 0; i < 799; ++i) log.BootLogPush(0, 5, 0);
  EXPECT_EQ(BootLog().substr(0, 4), "0800");
  log.BootLogPush(0, 6, 0);  // the 801st
  std::string image = BootLog();
  ASSERT_EQ(image.size(), 49152u);
  EXPECT_EQ(image.substr(0, 4), "0800");
  // Each record moved down one place, so the first of the type 5 pushes now stands where BOOT was.
  EXPECT_EQ(Record(image, 1), "REAR IN                   ") << "the BOOT record is gone";
  // Record 800 starts at 50 * 800 = 40000, and its text follows the 22 characters of the stamp.
  EXPECT_EQ(image.substr(40000 + 22, 26), "REAR OUT                  ");
  EXPECT_EQ(image.substr(40048, 2), "\r\n");
}

TEST_F(Logs, AfterTheFinalRecordNothingIsSavedUntilTheLogIsOpenedAgain) {
  Touch("bootlog.txt");
  CLog& log = Make();
  ASSERT_EQ(Open(), 1);
  // The first argument marks a final record. A refused type must not set the latch even with that
  // mark, or the power-off record below would be lost.
  log.BootLogPush(1, 16, 0);  // refused: no text, no latch
  EXPECT_TRUE(capture_.Has("Boot Log Type is invalid(16):UNKNOWN                   \n"));
  log.BootLogPush(0, 17, 0);
  EXPECT_EQ(BootLog().substr(0, 4), "0001");
  log.BootLogPush(1, 7, 0);  // the power-off
  log.BootLogPush(0, 1, 0);
  log.BootLogPush(1, 8, 0);
  std::string image = BootLog();
  // Only the power-off was added to BOOT; the two pushes after it left the count at 2.
  EXPECT_EQ(image.substr(0, 4), "0002");
  EXPECT_EQ(Record(image, 2), "OFF-DC OUT                ");
  EXPECT_TRUE(capture_.Has("DRIVE ON")) << "logged all the same";
  ASSERT_EQ(Open(), 1);  // a new run
  EXPECT_EQ(BootLog().substr(0, 4), "0003");
}

TEST_F(Logs, TheBootAndOffRecordsAreCountedWhenAsked) {
  Touch("bootlog.txt");
  CLog& log = Make();
  ASSERT_EQ(Open(), 1);
  log.BootLogPush(1, 9, 0);
  // Start values that no count can have, so the test fails if BootEnable leaves them unset.
  int boots = -1, offs = -1;
  ASSERT_EQ(log.BootEnable(1, 0, &boots, &offs), 1);
  EXPECT_EQ(boots, 1) << "counted before this run's BOOT";
  EXPECT_EQ(offs, 1);
}

TEST_F(Logs, ADamagedBootLogIsMadeAnewInsteadOfTrusted) {
  // The four characters of the count are put in front of this body to give the exact file size.
  const std::string body(49152 - 4, ' ');
  struct Case {
    const char* name;
    std::string file;
    const char* count;  // after the power-on record
  };
  // A refused file is started again and then gets this run's BOOT, hence 0001. The good log keeps
  // its three records and gets a fourth. The long case is a single byte over the size.
  const Case cases[] = {
      {"negative count", "-005" + body, "0001"},
      {"not a number", "abcd" + body, "0001"},
      {"above 800", "9999" + body, "0001"},
      {"801", "0801" + body, "0001"},
      {"short", "0003" + std::string(100, ' '), "0001"},
      {"long", "0003" + body + "x", "0001"},
      {"a good log", "0003" + body, "0004"},
  };
  Touch("bootlog.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Touch("boot.log", c.file);
    Make();
    ASSERT_EQ(Open(), 1);
    std::string image = BootLog();
    EXPECT_EQ(image.size(), 49152u);
    EXPECT_EQ(image.substr(0, 4), c.count);
    // The old log must be gone before the next round overwrites boot.log.
    log_.reset();
  }
}

TEST_F(Logs, ProtectedTheCardIsLeftAlone) {
  Touch("bootlog.txt");
  Touch("co2log.txt");
  CLog& log = Make();
  ASSERT_EQ(Open(), 1);
  // Opened before the protection is set, so that the later push and close find an open log which
  // they could have changed.
  log.CO2Enable();
  const std::string before = BootLog();
  log.LogProtect(1);
  log.BootLogPush(1, 20, 3);
  log.CO2LogPush("$TPS,412\r\n");
  log.WriteQueued();
  log.GpsEnable();
  log.LogClose();
  // Refused although bootlog.txt is there, so no second BOOT record is written.
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(BootLog(), before);
  EXPECT_FALSE(board_->HasNode("/mnt/mmc/CONFIG/gpslog.txt"));
  EXPECT_EQ(log.IsCO2Enable(), 1) << "nor closed";
  EXPECT_TRUE(capture_.Has("[BOOT LOG] LogClose protect\n"));
  EXPECT_TRUE(capture_.Has("[BOOT LOG] GpsEnable protect\n"));
  const std::string co2 = ReadFile(Card("co2log.txt"));
  EXPECT_EQ(co2.find("$TPS"), std::string::npos) << co2;
}

TEST_F(Logs, TheTextLogsWriteTheirLinesBetweenStartAndEnd) {
  CLog& log = Make();
  log.GpsEnable();
  log.GSensorEnable();
  log.VoltageEnable();
  log.TemperatureEnable();
  log.GpsLogPush("$GPRMC,120000.00,A,3731.1234,N\r\n");
  log.GSensorLogPush(0.0123f, -1.5f, 1.0f);
  log.WriteQueued();
  // The patterns below allow one line between Start and End, so a reading taken here would make
  // them fail.
  log.Step();  // disabled: no readings
  log.Enable();
  log.Step();
  // Closing writes the End lines that the patterns expect.
  log.LogClose();

  const std::string stamp = R"(\[\d{4}/\d\d/\d\d-\d\d:\d\d:\d\d\])";
  auto lines = [&](const std::string& name) { return ReadFile(Card(name)); };
  EXPECT_TRUE(std::regex_match(
      lines("gpslog.txt"),
      std::regex(stamp + " Start\r\n" + stamp + R"(,\$GPRMC,120000\.00,A,3731\.1234,N)" + "\r\n" + stamp + " End\r\n")))
      << lines("gpslog.txt");
  EXPECT_TRUE(std::regex_match(
      lines("gsensorlog.txt"),
      std::regex(stamp + " Start\r\n" + stamp + R"(,X:0\.012,Y:-1\.500,Z:1\.000)" + "\r\n" + stamp + " End\r\n")))
      << lines("gsensorlog.txt");
  EXPECT_TRUE(std::regex_match(
      lines("voltagelog.txt"),
      std::regex(stamp + " Start\r\n" + stamp + R"(,12\.3 V, ADC:1561)" + "\r\n" + stamp + " End\r\n")))
      << lines("voltagelog.txt");
  EXPECT_TRUE(std::regex_match(lines("templog.txt"),
                               std::regex(stamp + " Start\r\n" + stamp + ",TEMP:045'C, CPU:051'C, ISP:048'C LCD OFF:0" +
                                          "\r\n" + stamp + " End\r\n")))
      << lines("templog.txt");
  EXPECT_EQ(log.IsLogEnable(), 0);
}

TEST_F(Logs, PushesToAClosedLogAreDropped) {
  CLog& log = Make();
  log.GpsLogPush("$GPGGA\r\n");
  log.GSensorLogPush(0, 0, 1);
  log.WriteQueued();
  // Neither a push nor WriteQueued creates the file; that takes GpsEnable.
  EXPECT_FALSE(board_->HasNode("/mnt/mmc/CONFIG/gpslog.txt"));
  EXPECT_TRUE(capture_.Has("GPS Log is not enable. push data:$GPGGA\r\n"));
  EXPECT_TRUE(capture_.Has("GSensor Log is not enable\n"));
}

TEST_F(Logs, ALongChunkBecomesOneBoundedLine) {
  CLog& log = Make();
  log.GpsEnable();
  std::string chunk(5000, 'N');
  log.GpsLogPush(chunk.c_str());
  // There is no WriteQueued before this, so the close itself has to bring the queued line to the
  // card.
  log.LogClose();
  std::string text = ReadFile(Card("gpslog.txt"));
  size_t from = text.find(",N");
  ASSERT_NE(from, std::string::npos);
  // Measures the run of N after the comma: 4095 of the 5000 pushed characters are kept.
  EXPECT_EQ(text.find_first_not_of('N', from + 1) - (from + 1), 4095u);
}

TEST_F(Logs, AFullQueueDropsAndCountsItsLines) {
  CLog& log = Make();
  log.GSensorEnable();
  // Nothing empties the queue during the loop, so exactly the last ten pushes find it full.
  for (size_t i = 0; i < CLog::kQueueLines + 10; ++i) log.GSensorLogPush(0, 0, 1);
  EXPECT_EQ(log.DroppedLines(), 10u);
  log.LogClose();
  EXPECT_EQ(bbtest::Count(ReadFile(Card("gsensorlog.txt")), ",X:"), CLog::kQueueLines);
  EXPECT_TRUE(capture_.Has("GSensor Log: the log queue is full, line dropped (1 so far)"));
}

TEST_F(Logs, CloseWithOnlyTheCo2LogOpen) {
  Touch("co2log.txt");
  CLog& log = Make();
  log.CO2Enable();
  EXPECT_NE(log.IsLogEnable(), 0);
  log.LogClose();
  EXPECT_EQ(log.IsLogEnable(), 0);
  // The CO2 log has no entry in this line, so it shows only zeros although a log was open. The
  // close must not take that as nothing to do.
  EXPECT_TRUE(capture_.Has("LogClose. GPS:0, Voltage:0, Temp:0, Boot:0, Gsensor:0, OBD:0\n"));
  std::string co2 = ReadFile(Card("co2log.txt"));
  EXPECT_NE(co2.find(" End\r\n"), std::string::npos) << co2;
  EXPECT_TRUE(capture_.Has("[Log Driver] CO2 Log /mnt/mmc/CONFIG/co2log.txt open. Enable(1)\n"));
}

// Does not use the fixture, so threads are not stepped by hand and the log's own thread does the
// writing.
TEST(LogThread, ThePushesReachTheCardWithoutAWriteOnThePushingThread) {
  bb::sim::TempBoard board(MountedCard());
  CLog log(20, "Log Driver", LOG_SOURCES{});
  log.GSensorEnable();
  log.GSensorLogPush(0.5f, 0, 1);
  const std::string path = board->CardPath("CONFIG/gsensorlog.txt");
  EXPECT_TRUE(bbtest::Eventually([&] { return bbtest::Has(ReadFile(path), ",X:0.500"); }));
  // The file is read right after this without waiting, so the End line must be written by the time
  // Exit returns.
  log.Exit();
  EXPECT_TRUE(bbtest::Has(ReadFile(path), " End\r\n")) << "closed when the driver stops";
}

}  // namespace
