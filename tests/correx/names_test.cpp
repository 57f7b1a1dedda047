// Recording file names: made with the collision rule, parsed from hostile
// card contents, compared as local times.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "sim_board.h"
#include "storage/record_names.h"

using namespace correx_test;

namespace {

// Takes calendar values and stores them as struct tm counts them: 2023 and July become 123 and 6.
struct tm Tm(int y, int mo, int d, int h, int mi, int s) {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // Lets mktime find out from the zone whether summer time applies.
  t.tm_isdst = -1;
  return t;
}

// The tzset call makes the C library take up the new zone. It holds for the whole process and
// stays after the test, so tests that depend on a zone set their own.
void UseZone(const char* tz) {
  ::setenv("TZ", tz, 1);
  ::tzset();
}

// Turns a refusal into the text <error>, so a table can expect it like any other name.
std::string Make(const struct tm* t, const char* prefix, int channel, const char* ext,
                 const char* folder = "/mnt/mmc/INF") {
  char out[128];
  if (RECORD_VVR_FileMan_MakeFileName(out, sizeof out, folder, t, prefix, channel, ext) != 0) {
    return "<error>";
  }
  return out;
}

}  // namespace

// A name is taken if a finished or a temporary file has it, and each clash moves the time on by
// one second. With 09:30:15 finished and 09:30:16 still open, the new file gets 09:30:17. The step
// carries over: 09:30:59 becomes 09:31:00, and the last second of 2023 becomes the first of 2024.
// Only channels with one digit, 1 to 9, are accepted.
TEST(RecordNames, MadeWithTheOneSecondCollisionRule) {
  UseZone("UTC");
  struct Case {
    const char* what;
    std::vector<std::string> onCard;
    struct tm start;
    const char* prefix;
    int channel;
    const char* ext;
    std::string expected;
  } cases[] = {
      {"free name", {}, Tm(2023, 7, 4, 9, 30, 15), "INF", 1, "tmp",
       "/mnt/mmc/INF/20230704_093015_INF_1.tmp"},
      {"finished file takes the second", {"/mnt/mmc/INF/20230704_093015_INF_1.avi"},
       Tm(2023, 7, 4, 9, 30, 15), "INF", 1, "tmp", "/mnt/mmc/INF/20230704_093016_INF_1.tmp"},
      {"open file takes the second too", {"/mnt/mmc/INF/20230704_093015_INF_1.tmp"},
       Tm(2023, 7, 4, 9, 30, 15), "INF", 1, "tmp", "/mnt/mmc/INF/20230704_093016_INF_1.tmp"},
      {"upper-case temporary file", {"/mnt/mmc/INF/20230704_093015_INF_1.TMP"},
       Tm(2023, 7, 4, 9, 30, 15), "INF", 1, "tmp", "/mnt/mmc/INF/20230704_093016_INF_1.tmp"},
      {"third file two seconds on",
       {"/mnt/mmc/INF/20230704_093015_INF_1.avi", "/mnt/mmc/INF/20230704_093016_INF_1.tmp"},
       Tm(2023, 7, 4, 9, 30, 15), "INF", 1, "tmp", "/mnt/mmc/INF/20230704_093017_INF_1.tmp"},
      {"other channel does not collide", {"/mnt/mmc/INF/20230704_093015_INF_1.tmp"},
       Tm(2023, 7, 4, 9, 30, 15), "INF", 2, "tmp", "/mnt/mmc/INF/20230704_093015_INF_2.tmp"},
      {"second 59 moves to the next minute", {"/mnt/mmc/INF/20230704_093059_INF_1.avi"},
       Tm(2023, 7, 4, 9, 30, 59), "INF", 1, "tmp", "/mnt/mmc/INF/20230704_093100_INF_1.tmp"},
      {"new year", {"/mnt/mmc/INF/20231231_235959_INF_1.tmp"}, Tm(2023, 12, 31, 23, 59, 59),
       "INF", 1, "tmp", "/mnt/mmc/INF/20240101_000000_INF_1.tmp"},
      {"jpeg checks its own extension", {"/mnt/mmc/JPEG/20230704_093015_USR_1.jpg"},
       Tm(2023, 7, 4, 9, 30, 15), "USR", 1, "jpg", "/mnt/mmc/JPEG/20230704_093016_USR_1.jpg"},
      {"channel 0 is refused", {}, Tm(2023, 7, 4, 9, 30, 15), "INF", 0, "tmp", "<error>"},
      {"channel 10 is refused", {}, Tm(2023, 7, 4, 9, 30, 15), "INF", 10, "tmp", "<error>"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty card, or files of the case before would cause clashes.
    ResetCard(64 << 20);
    for (const auto& f : c.onCard) WriteFile(f, 10);
    std::string folder = std::strcmp(c.ext, "jpg") == 0 ? "/mnt/mmc/JPEG" : "/mnt/mmc/INF";
    EXPECT_EQ(Make(&c.start, c.prefix, c.channel, c.ext, folder.c_str()), c.expected) << c.what;
  }
}

TEST(RecordNames, NameThatDoesNotFitIsAnError) {
  struct tm t = Tm(2023, 7, 4, 9, 30, 15);
  // The full name needs 38 characters and the terminator. The buffer must come back as an empty
  // string, not as a cut name that could pass for a real one.
  char small[20];
  EXPECT_NE(RECORD_VVR_FileMan_MakeFileName(small, sizeof small, "/mnt/mmc/INF", &t, "INF", 1, "tmp"), 0);
  EXPECT_STREQ(small, "");
  // The folder alone has 209 characters, more than the 128 of the buffer.
  std::string longFolder = "/mnt/mmc/" + std::string(200, 'a');
  char out[128];
  EXPECT_NE(RECORD_VVR_FileMan_MakeFileName(out, sizeof out, longFolder.c_str(), &t, "INF", 1, "tmp"), 0);
}

TEST(RecordNames, WithoutTimeTheBoardsLocalTimeIsUsed) {
  UseZone("Europe/Berlin");
  ResetCard(64 << 20);
  // 2023-07-04 07:30:15 UTC is 09:30:15 summer time in Berlin.
  ASSERT_EQ(bb::board::SetWallClockUs(1688455815LL * 1000000), 0);
  EXPECT_EQ(Make(nullptr, "EVT", 1, "tmp", "/mnt/mmc/EVENT"), "/mnt/mmc/EVENT/20230704_093015_EVT_1.tmp");
}

// The bad names are wrong in one way each: a missing part, an overlong part, a sign or blank where
// a digit belongs, or a value out of range such as month 13, day 0 or hour 24. Second 60 is
// accepted, as a leap second has it.
TEST(RecordNames, ParsedFromHostileNamesWithoutOverrun) {
  struct Case {
    std::string name;
    int ok;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  } cases[] = {
      {"20230704_093015_INF_1.avi", 0, 2023, 7, 4, 9, 30, 15},
      {"20230704_093015_USR_2.jpg", 0, 2023, 7, 4, 9, 30, 15},
      {"19991231_235960_EVT_9.tmp", 0, 1999, 12, 31, 23, 59, 60},
      {"20230704_093015_INF_1", -1},
      {"20230704_093015_INF.avi", -1},
      {"20230704_093015_" + std::string(500, 'A') + "_1.avi", -1},
      {"20230704_093015_INF_" + std::string(500, '1') + ".avi", -1},
      {"20230704_093015_INF_1." + std::string(500, 'a'), -1},
      {"20230704_093015_INF_1.av i", -1},
      {"+0230704_093015_INF_1.avi", -1},
      {"2023 704_093015_INF_1.avi", -1},
      {"20231304_093015_INF_1.avi", -1},
      {"20230700_093015_INF_1.avi", -1},
      {"20230704_243015_INF_1.avi", -1},
      {"20230704-093015_INF_1.avi", -1},
      {"", -1},
      {".TFF_REC_RESERVED_0001.SYS", -1},
  };
  for (const auto& c : cases) {
    struct tm t;
    // Filled with a pattern, so a field the parser forgets to set shows up as a wrong value, not
    // as a plausible 0.
    std::memset(&t, 0x5a, sizeof t);
    // The message is cut to 40 characters because some of the names are over 500 long.
    ASSERT_EQ(RECORD_VVR_GetTimeFromFilename(c.name.c_str(), &t), c.ok) << c.name.substr(0, 40);
    if (c.ok != 0) continue;
    EXPECT_EQ(t.tm_year + 1900, c.year);
    EXPECT_EQ(t.tm_mon + 1, c.month);
    EXPECT_EQ(t.tm_mday, c.day);
    EXPECT_EQ(t.tm_hour, c.hour);
    EXPECT_EQ(t.tm_min, c.minute);
    EXPECT_EQ(t.tm_sec, c.second);
  }
  EXPECT_EQ(RECORD_VVR_GetTimeFromFilename(nullptr, nullptr), -1);
}

TEST(RecordNames, FileTimeIsReadBackAsLocalTime) {
  UseZone("Europe/Berlin");
  struct tm t;
  ASSERT_EQ(RECORD_VVR_GetFileTime("/mnt/mmc/INF/20230704_093015_INF_1.avi", &t), 0);
  // This also checks the summer-time field: if it were forced to 0, mktime would give a value 3600
  // larger.
  EXPECT_EQ(mktime(&t), 1688455815);  // summer time, UTC+2
  ASSERT_EQ(RECORD_VVR_GetFileTime("/mnt/mmc/INF/20230104_093015_INF_1.avi", &t), 0);
  EXPECT_EQ(mktime(&t), 1672821015);  // winter time, UTC+1
  EXPECT_EQ(RECORD_VVR_GetFileTime("/mnt/mmc/INF/x.avi", &t), -1);
  // Only the part after the last slash counts. Here it is empty, so the time in the folder name is
  // not used.
  EXPECT_EQ(RECORD_VVR_GetFileTime("/mnt/mmc/20230704_093015/", &t), -1);
}

TEST(RecordNames, NameMadeAcrossTheSpringChangeReadsBackOneSecondLater) {
  UseZone("Europe/Berlin");
  ResetCard(64 << 20);
  // 01:59:59 is taken; the next second is 03:00:00 summer time.
  WriteFile("/mnt/mmc/INF/20230326_015959_INF_1.avi", 1);
  // One second after 01:59:59 winter time the clocks show 03:00:00. Adding to the seconds field
  // alone would give 02:00:00, which does not exist on that day.
  struct tm start = Tm(2023, 3, 26, 1, 59, 59);
  std::string name = Make(&start, "INF", 1, "tmp");
  EXPECT_EQ(name, "/mnt/mmc/INF/20230326_030000_INF_1.tmp");
  struct tm a, b;
  ASSERT_EQ(RECORD_VVR_GetFileTime("20230326_015959_INF_1.avi", &a), 0);
  ASSERT_EQ(RECORD_VVR_GetFileTime(name.c_str(), &b), 0);
  // The names look more than an hour apart, but the real distance is one second.
  EXPECT_EQ(mktime(&b) - mktime(&a), 1);
}

TEST(RecordNames, ComparedByTheTimeInTheName) {
  UseZone("UTC");
  const char* older = "/mnt/mmc/INF/20230704_093015_INF_1.avi";
  const char* newer = "/mnt/mmc/EVENT/20230704_093016_EVT_1.avi";
  // The result is -1 for an older first file, 1 for a newer one and 0 for the same second. The
  // folders differ here and do not count.
  EXPECT_EQ(RECORD_VVR_file_compare_func(older, newer), -1);
  EXPECT_EQ(RECORD_VVR_file_compare_func(newer, older), 1);
  EXPECT_EQ(RECORD_VVR_file_compare_func(older, "/mnt/mmc1/INF/20230704_093015_INF_2.avi"), 0);
  // A second name that cannot be read gives 1, the same result as for a newer first file.
  EXPECT_EQ(RECORD_VVR_file_compare_func(older, "garbage"), 1);

  struct tm a = Tm(2023, 7, 4, 9, 30, 15), b = Tm(2023, 7, 4, 9, 30, 16);
  // This function answers yes or no: 1 if the first time is not later than the second, equal times
  // included, else 0.
  EXPECT_EQ(RECORD_VVR_FileMan_TMCompare(&a, &b), 1);
  EXPECT_EQ(RECORD_VVR_FileMan_TMCompare(&a, &a), 1);
  EXPECT_EQ(RECORD_VVR_FileMan_TMCompare(&b, &a), 0);
}

TEST(RecordNames, KindsAndBaseNames) {
  struct {
    int kind;
    const char* folder;
    const char* prefix;
    const char* ext;
  } expected[] = {{1, "INF", "INF", "avi"},   {2, "EVENT", "EVT", "avi"}, {4, "PARK", "PRK", "avi"},
                  {8, "USER", "USR", "avi"},  {16, "JPEG", "EVT", "jpg"}, {32, "JPEG", "USR", "jpg"}};
  for (const auto& e : expected) {
    const RECORD_KIND_INFO* k = RecordKindFind(e.kind);
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k->folder, e.folder);
    EXPECT_STREQ(k->prefix, e.prefix);
    EXPECT_STREQ(k->extension, e.ext);
  }
  // 3 is two kinds at once, which the lookup does not accept.
  EXPECT_EQ(RecordKindFind(3), nullptr);

  // Room for 15 characters and the terminator, just the length of date and time.
  char base[16];
  RecordBaseName("/mnt/mmc/INF/20230704_093015_INF_1.tmp", base, sizeof base);
  EXPECT_STREQ(base, "20230704_093015");  // cut to the buffer, always terminated
  char name[64];
  RecordBaseName("/mnt/mmc/INF/20230704_093015_INF_1.tmp", name, sizeof name);
  EXPECT_STREQ(name, "20230704_093015_INF_1");
  // A name with neither folder nor extension comes back unchanged.
  RecordBaseName("noext", name, sizeof name);
  EXPECT_STREQ(name, "noext");
}
