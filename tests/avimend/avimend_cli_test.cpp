// The command line of the program, its exit status for every form, the
// good-file test and the backup copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "avi_fixture.h"
#include "avi_oracle.h"
#include "avimend_support.h"

using namespace avifix;
using avitest::Board;

namespace {

// Runs the program on recordings built inside a fresh Board and checks the exit status, the
// printed text and the bytes left on disk. The cases are table rows: one suite covers the argument
// forms, the other the comparison of a recording's path with the path in its trailer. Every row
// writes its file first, takes a snapshot, runs the program and then compares, so the snapshot has
// to come before the run. Separate tests check the content of the backup and closed files whose
// end is damaged.
const std::string kRec = "/mnt/mmc/INF/20230704_093015_INF_1.tmp";
// Same path as kRec except for the extension. The recordings from Small carry this name in their
// trailer while lying on disk as .tmp, so the good-file test has to accept that difference for the
// Good cases to pass.
const std::string kFinal = "/mnt/mmc/INF/20230704_093015_INF_1.avi";

// Twelve frames of 200 to 900 bytes keep the files small enough to be read whole and compared byte
// by byte.
Spec Small() {
  Spec s;
  s.frames = 12;
  s.videoMin = 200;
  s.videoMax = 900;
  s.trailerPath = kFinal;
  return s;
}

// A recording cut in the middle of its last video chunk.
Layout WriteCutRecording(const std::string& file) {
  // The returned layout describes the file before the cut. Looking at the last two chunks is
  // enough as long as the writer puts at most one non-video chunk after the last video chunk.
  Layout l = Write(file, Small(), Mode::Live);
  const Chunk& last = l.chunks.back().IsVideo() ? l.chunks.back() : l.chunks[l.chunks.size() - 2];
  // The 8 bytes are the chunk's id and size, so the header stays whole and half of the data goes.
  // A last video chunk of 600 bytes at offset 5000 leaves a file of 5308 bytes, with a size field
  // that promises data up to 5608.
  Resize(file, last.pos + 8 + last.size / 2);
  return l;
}

// Absent means the program must not create the file it failed to open. Unchanged is compared byte
// for byte, and Repaired asks for different bytes that also pass test mode.
enum class After { Unchanged, Repaired, Absent };

// One row of the table. The setup builds the files on the board, args go to the program without
// its own name, and each text in says has to appear somewhere in the output, in no checked order.
struct FormCase {
  const char* name;
  std::function<void(const Board&)> setup;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> says;
  After file;  // what becomes of kRec
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// GoogleTest finds this by overload lookup and prints the row's name in failure messages instead
// of a dump of the struct's raw bytes.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class Forms : public ::testing::TestWithParam<FormCase> {};

TEST_P(Forms, ExitStatusAndMessages) {
  const FormCase& c = GetParam();
  Board board;
  c.setup(board);
  const std::string file = board.File(kRec);
  // A missing file gives an empty snapshot, the same as an empty file would. The two are not
  // confused, because rows with a missing file are marked Absent and that branch does not use the
  // snapshot.
  std::vector<uint8_t> before = access(file.c_str(), F_OK) == 0 ? ReadAll(file) : std::vector<uint8_t>{};

  avitest::Result r = avitest::RunProgram(c.args);
  EXPECT_EQ(r.status, c.status) << r.out;
  for (const std::string& line : c.says) EXPECT_TRUE(r.Says(line)) << "missing '" << line << "' in\n" << r.out;
  // Open and copy failures end the program at once; every other failure
  // ends with the yellow line.
  bool yellow = r.Says("\33[33mRECOVERY FAILED\33[0m\n");
  // The comparison below works in both directions. NotRiff ends with status 1 and neither text, so
  // the yellow line is required; MissingFile ends with status 1 but prints "Could not open", so
  // the yellow line must be missing, as it must be for status 0.
  bool early = r.Says("Could not open") || r.Says("Could not copy");
  EXPECT_EQ(yellow, c.status == 1 && !early) << r.out;

  // The snapshot was taken before the program ran, so Unchanged also catches a write made by a run
  // that then reported failure.
  switch (c.file) {
    case After::Absent:
      EXPECT_NE(access(file.c_str(), F_OK), 0);
      break;
    case After::Unchanged:
      EXPECT_EQ(ReadAll(file), before) << "the recording changed";
      break;
    case After::Repaired:
      EXPECT_NE(ReadAll(file), before);
      // Different bytes alone would also come from a ruined file, so a second run in test mode has
      // to accept the result. Test mode is used so that this check cannot itself repair anything.
      EXPECT_EQ(avitest::RunProgram({kRec, "1"}).status, 0) << "a repaired file must pass the test";
      break;
  }
}

void Good(const Board& b) { Write(b.File(kRec), Small(), Mode::Closed); }
void CutFile(const Board& b) { WriteCutRecording(b.File(kRec)); }
void Nothing(const Board&) {}

// The first text stops at the open bracket, so what the program prints as its build is not
// compared. The usage rows expect status 0 and an untouched recording even though a good file is
// present.
const std::vector<std::string> kUsage = {"avimend (AVI FileFormat Recovery). build (", "  Support backup and test mode\n",
                                         "Usage: \n", "  Normal : avimend <filename>\n", "  Test : avimend <filename> 1\n",
                                         "  Backup : avimend -b <backup> <filename>\n"};

INSTANTIATE_TEST_SUITE_P(
    Avimend, Forms,
    ::testing::Values(
        FormCase{"NoArguments", Good, {}, 0, kUsage, After::Unchanged},
        FormCase{"ThreeArgumentsWithoutBackup", Good, {"-x", "a", kRec}, 0, kUsage, After::Unchanged},
        FormCase{"FourArguments", Good, {"-b", "a", kRec, "1"}, 0, kUsage, After::Unchanged},
        FormCase{"MissingFile", Nothing, {kRec}, 1,
                 {"input : " + kRec + "\n", "Could not open " + kRec + " for input/output (errno 2: "}, After::Absent},
        FormCase{"GoodFile", Good, {kRec}, 0,
                 {"This is a AVI file.\n", "This is a good file\n", "fsync done. recovery finished.\n"},
                 After::Unchanged},
        FormCase{"GoodFileTestMode", Good, {kRec, "1"}, 0, {"This is a good file\n"}, After::Unchanged},
        FormCase{"CutFileTestMode", CutFile, {kRec, "1"}, 1, {"Test mode. This is a bad file\n"}, After::Unchanged},
        FormCase{"CutFileRepaired", CutFile, {kRec}, 0,
                 {"recovery frame information\n", "parse done\n", "recovery done\n", "fsync done. recovery finished.\n"},
                 After::Repaired},
        FormCase{"CutFileNumberZero", CutFile, {kRec, "0"}, 0, {"recovery done\n"}, After::Repaired},
        FormCase{"CutFileSecondNotANumber", CutFile, {kRec, "abc"}, 0, {"recovery done\n"}, After::Repaired},
        FormCase{"NotRiff", [](const Board& b) { WriteAll(b.File(kRec), std::vector<uint8_t>(400, 'x')); }, {kRec}, 1,
                 {"Not a RIFF file.\n"}, After::Unchanged},
        FormCase{"RiffButNotAvi",
                 [](const Board& b) {
                   // The first 12 bytes form a RIFF header with a lower-case id, the little-endian
                   // size 0x180 (384) and the type WAVE. Expecting "Not an AVI file." rather than
                   // "Not a RIFF file." shows that the lower-case id is accepted and the type is
                   // what fails.
                   std::vector<uint8_t> f(400, 0);
                   // The length is given because the size field holds zero bytes, at which a
                   // string copy would stop before reaching WAVE.
                   std::memcpy(f.data(), "riff\x80\x01\0\0WAVE", 12);
                   WriteAll(b.File(kRec), f);
                 },
                 {kRec}, 1, {"Not an AVI file.\n"}, After::Unchanged},
        FormCase{"EmptyFile", [](const Board& b) { WriteAll(b.File(kRec), {}); }, {kRec}, 1, {"Not a RIFF file.\n"},
                 After::Unchanged},
        FormCase{"NothingToKeep",
                 [](const Board& b) {
                   // The 12 bytes kept from moviPos on hold the list's id, size and type but no
                   // chunk, so there is nothing to index and the run must fail without writing.
                   Layout l = Write(b.File(kRec), Small(), Mode::Live);
                   Resize(b.File(kRec), l.moviPos + 12);
                 },
                 {kRec}, 1, {"invalid movi parsing data\n"}, After::Unchanged},
        FormCase{"BackupThenRepair", CutFile, {"-b", "/mnt/mmc/backup.avi", kRec}, 0, {"recovery done\n"},
                 After::Repaired},
        FormCase{"BackupSameText", CutFile, {"-b", kRec, kRec}, 1,
                 {"Could not copy from " + kRec + " to " + kRec + "\n"}, After::Unchanged},
        FormCase{"BackupSameFileOtherSpelling", CutFile, {"-b", "/mnt/mmc/INF/../INF/20230704_093015_INF_1.tmp", kRec},
                 1, {"Could not copy from "}, After::Unchanged},
        FormCase{"BackupHardLinkToFile",
                 [](const Board& b) {
                   CutFile(b);
                   // A hard link is a second name for the same file, so comparing path texts, even
                   // after resolving them, would not notice it. Copying onto it would overwrite
                   // the recording with itself, which is why the run must stop with the file
                   // unchanged. The recording is written first because link needs an existing
                   // file.
                   ASSERT_EQ(link(b.File(kRec).c_str(), b.File("/mnt/mmc/link.tmp").c_str()), 0);
                 },
                 {"-b", "/mnt/mmc/link.tmp", kRec}, 1, {"Could not copy from "}, After::Unchanged},
        FormCase{"BackupSymlinkToFile",
                 [](const Board& b) {
                   CutFile(b);
                   // The link's target is the path on the board as the test sees it, not the /mnt
                   // path given to the program. Opening the backup path would follow it to the
                   // recording.
                   ASSERT_EQ(symlink(b.File(kRec).c_str(), b.File("/mnt/mmc/sym.tmp").c_str()), 0);
                 },
                 {"-b", "/mnt/mmc/sym.tmp", kRec}, 1, {"Could not copy from "}, After::Unchanged},
        FormCase{"BackupIntoMissingFolder", CutFile, {"-b", "/mnt/none/dir/b.avi", kRec}, 1, {"Could not copy from "},
                 After::Unchanged},
        FormCase{"BackupPathTooLong", CutFile, {"-b", "/mnt/mmc/" + Repeat('b', 510), kRec}, 1,
                 {"Could not copy from "}, After::Unchanged}),
    [](const ::testing::TestParamInfo<FormCase>& i) { return std::string(i.param.name); });

TEST(AvimendBackup, CopyHoldsTheRecordingAsItWasBeforeTheRepair) {
  Board board;
  CutFile(board);
  // Read after the cut and before the run, so the backup is compared with the damaged file. A copy
  // made after the repair would match the new content and fail here.
  std::vector<uint8_t> before = ReadAll(board.File(kRec));
  ASSERT_EQ(avitest::RunProgram({"-b", "/mnt/mmc/backup.avi", kRec}).status, 0);
  EXPECT_EQ(ReadAll(board.File("/mnt/mmc/backup.avi")), before);
  EXPECT_NE(ReadAll(board.File(kRec)), before);
}

TEST(AvimendBackup, ReplacesAnOlderBackupWhole) {
  Board board;
  CutFile(board);
  // One MiB of 0xAB is far more than twelve frames of at most 900 bytes. If the old backup were
  // overwritten without being shortened, its tail would remain and the comparison below would
  // fail.
  WriteAll(board.File("/mnt/mmc/backup.avi"), std::vector<uint8_t>(1 << 20, 0xAB));
  std::vector<uint8_t> before = ReadAll(board.File(kRec));
  ASSERT_EQ(avitest::RunProgram({"-b", "/mnt/mmc/backup.avi", kRec}).status, 0);
  EXPECT_EQ(ReadAll(board.File("/mnt/mmc/backup.avi")), before);
}

// ---- good-file test ----

struct GoodCase {
  const char* name;
  std::string path;     // where the recording is
  std::string trailer;  // the path its trailer names
  bool good;
  std::string says;
};

void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; each row gets a new Board, so paths used by one row do not exist for
// the next.
class GoodFile : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodFile, TrailerNamesTheFile) {
  const GoodCase& c = GetParam();
  Board board;
  Spec s = Small();
  s.trailerPath = c.trailer;
  const std::string file = board.File(c.path);
  // A path such as 20230704_093015_INF_1.avi is resolved from the working directory, so the
  // program has to be started from the board's root to find it. The directory belongs to the whole
  // test process and is set back to / at the end.
  ASSERT_EQ(chdir(board.root().c_str()), 0);  // for the relative path
  Write(file, s, Mode::Closed);
  std::vector<uint8_t> before = ReadAll(file);

  // Test mode is used throughout, so a mismatch is only reported. Without the 1, a file judged bad
  // would be repaired and the unchanged check below would fail.
  avitest::Result r = avitest::RunTool({c.path, "1"});
  EXPECT_EQ(r.status, c.good ? 0 : 1) << r.out;
  EXPECT_TRUE(r.Says(c.says)) << "missing '" << c.says << "' in\n" << r.out;
  EXPECT_EQ(ReadAll(file), before);
  ASSERT_EQ(chdir("/"), 0);
}

// On the cards /mnt/mmc and /mnt/mmc1 the whole path has to match apart from the extension;
// elsewhere the file name is enough. So INF_1.tmp in the EVT folder with a trailer naming INF is
// bad, while the same name under /home/user is good. A shared beginning is not a match: a trailer
// ending in .avi.old fails, and so does a file name that is only the first part of the trailer's.
INSTANTIATE_TEST_SUITE_P(
    Avimend, GoodFile,
    ::testing::Values(
        GoodCase{"TmpNamedByItsFinalName", kRec, kFinal, true, "This is a good file\n"},
        GoodCase{"FinalNamedByItsTmpName", kFinal, kRec, true, "This is a good file\n"},
        GoodCase{"SecondCard", "/mnt/mmc1/EVT/x.tmp", "/mnt/mmc1/EVT/x.avi", true, "This is a good file\n"},
        GoodCase{"CardNeedsTheWholePath", "/mnt/mmc/EVT/20230704_093015_INF_1.tmp", kFinal, false,
                 "file path is not same. is a broken file. in(" + kFinal + ") f(/mnt/mmc/EVT/"},
        GoodCase{"CardTrailerOnlyBeginsWithTheStem", kRec, "/mnt/mmc/INF/20230704_093015_INF_1.avi.old", false,
                 "file path is not same."},
        GoodCase{"CardOtherRecording", kRec, "/mnt/mmc/INF/20230704_093015_INF_2.avi", false, "file path is not same."},
        GoodCase{"CopyElsewhereSameName", "/home/user/20230704_093015_INF_1.avi", kFinal, true, "This is a good file\n"},
        GoodCase{"CopyElsewhereOtherName", "/home/user/crash.avi", kFinal, false,
                 "file name is not same. is a broken file. in(20230704_093015_INF_1.avi) f(crash.avi)\n"},
        GoodCase{"CopyElsewhereNameOnlyBeginsWithTheStem", "/home/user/20230704_093015_INF.avi", kFinal, false,
                 "file name is not same."},
        GoodCase{"TrailerWithoutSlash", "/home/user/x.avi", "x.avi", false,
                 "file path is not same. is a broken file.\n"},
        GoodCase{"RelativePath", "20230704_093015_INF_1.avi", kFinal, true, "This is a good file\n"},
        GoodCase{"ShortName", "/home/ab", "/mnt/mmc/ab", true, "This is a good file\n"},
        GoodCase{"ShortNameOther", "/home/ab", "/mnt/mmc/cd", false, "file name is not same."}),
    [](const ::testing::TestParamInfo<GoodCase>& i) { return std::string(i.param.name); });

// Damaged ends: each is a bad file, never a crash or a fatal error.
TEST(AvimendGoodFile, DamagedEndsAreBadFiles) {
  // The apply function gets the layout of the intact file, so it can aim at the trailer by offset.
  // The text in says also decides the expected status further down.
  struct Damage {
    const char* what;
    std::function<void(const std::string&, const Layout&)> apply;
    std::string says;
  };
  // The trailer takes the last 328 bytes, and the program reaches it through the RIFF size at
  // offset 4. The offsets in the messages are that size minus 328: a size of 0 gives -328 and a
  // size of 100 gives -228.
  const std::vector<Damage> damages = {
      {"shorter than a trailer",
       [](const std::string& f, const Layout&) {
         std::vector<uint8_t> b = ReadAll(f);
         // One byte less than the 328 bytes of a trailer, the largest file that cannot hold one.
         b.resize(327);
         WriteAll(f, b);
       },
       "is a broken file."},
      {"RIFF size 0, as the recorder leaves it", [](const std::string& f, const Layout&) { PatchU32(f, 4, 0); },
       "Could not seek to offset(-328)\n"},
      {"RIFF size below the trailer", [](const std::string& f, const Layout&) { PatchU32(f, 4, 100); },
       "Could not seek to offset(-228)\n"},
      {"RIFF size beyond the file", [](const std::string& f, const Layout&) { PatchU32(f, 4, 0xFFFFFFF0); },
       "invalid chunk offset or invalid file. is a broken file.\n"},
      {"last 328 bytes not JUNK", [](const std::string& f, const Layout& l) { Patch(f, l.trailerPos, "XUNK"); },
       "invalid chunk offset or invalid file. is a broken file.\n"},
      {"trailer cut inside its size", [](const std::string& f, const Layout& l) {
         // Six bytes keep the id and half of the size field. The RIFF size is then set to
         // trailerPos + 320, because size + 8 - 328 has to give trailerPos; otherwise the program
         // would look elsewhere and stop with a different message.
         Resize(f, l.trailerPos + 6);
         PatchU32(f, 4, static_cast<uint32_t>(l.trailerPos + 320));
       },
       "read_long failed. is a broken file.\n"},
      {"trailer text not ended", [](const std::string& f, const Layout& l) {
         // Leaves the 8 header bytes and 20 bytes of text. The path in this trailer has 38
         // characters, so the file ends before the zero byte that closes it.
         Resize(f, l.trailerPos + 8 + 20);
         PatchU32(f, 4, static_cast<uint32_t>(l.trailerPos + 320));
       },
       "read_chars failed. is a broken file.\n"},
      {"trailer in lower case", [](const std::string& f, const Layout& l) { Patch(f, l.trailerPos, "junk"); },
       "This is a good file\n"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // A new board for each entry, so that one kind of damage does not carry over into the next.
    Board board;
    const std::string file = board.File(kRec);
    Layout l = Write(file, Small(), Mode::Closed);
    d.apply(file, l);
    avitest::Result r = avitest::RunTool({kRec, "1"});
    // The lower-case trailer is the one entry expected to be good, and its text is what selects
    // status 0 here. Another good entry would need exactly the same text.
    EXPECT_EQ(r.status, d.says == "This is a good file\n" ? 0 : 1) << r.out;
    EXPECT_TRUE(r.Says(d.says)) << "missing '" << d.says << "' in\n" << r.out;
  }
}

}  // namespace
