// corvis run on a simulated board beside corvad's stand-in: every start
// mode's first screen (the screens not built yet are stand-ins that log
// their calls), the command line, the signals and the program's folder.
#include <gtest/gtest.h>

#include "corvis_program.h"
#include "sim/temp_board.h"
#include "support/child.h"
#include "support/text.h"

namespace {

using corvistest::CorvisProgram;

// One row of the start mode table. The label doubles as the gtest name of the case, so it must be
// unique and hold only letters, digits and underscores; the test body also compares it with "IMG"
// to choose its time limit.
struct StartCase {
  const char* label;
  std::vector<std::string> args;
  std::vector<std::string> lines;  // in this order
  const char* screen;              // the active screen's name; nullptr: none
  std::map<std::string, std::string> env = {};
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of StartCase.
// A failing case then shows its label instead of a dump of the struct's bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.label; }

// Notification kinds of the start modes.
StartCase Noti(const char* mode, const char* change, const char* reload) {
  // change is glued to the end of the screen change line, so it carries its own newline where the
  // whole line is to match: RESET gives "Active App ID Changed. -1 -> 0. loadType:3\n", which
  // "loadType:31" would not satisfy.
  return {mode,
          {"-s", mode},
          {std::string("Start Mode - ") + mode, std::string("Active App ID Changed. -1 -> 0. ") + change,
           std::string("[Notification App] ") + reload},
          "Notification App"};
}
// entered: the line the screen logs when it is entered.
StartCase App(const char* mode, int number, int id, const char* name, const std::string& entered) {
  // The newline after the id closes the number: for DRIVE the text is "-1 -> 1\n", so a change to
  // app 14 cannot pass for app 1.
  return {mode,
          {"-s", mode},
          {std::string("Start Mode - ") + mode + "(" + std::to_string(number) + ")\n",
           "Active App ID Changed. -1 -> " + std::to_string(id) + "\n", entered},
          name};
}
// For modes that open no screen. The nullptr makes the test expect that a message is dropped and
// that no screen change was ever logged; more holds what must follow the start mode line.
StartCase None(const char* mode, int number, std::vector<std::string> more = {},
               std::map<std::string, std::string> env = {}) {
  StartCase c{mode, {"-s", mode}, {std::string("Start Mode - ") + mode + "(" + std::to_string(number) + ")\n"},
              nullptr, std::move(env)};
  c.lines.insert(c.lines.end(), more.begin(), more.end());
  return c;
}

// The last rows cover the command line. An unknown or lower-case mode reads as -1 and falls back
// to the power-on notice (loadType 1). After a valid mode it changes nothing: "-s PARK -s drive"
// logs drive(6), still PARK's number, and opens app 1. In model_cut a name of 40 letters comes out
// as its first 31.
const StartCase kCases[] = {
    Noti("POWERON", "loadType:1, param:0\n", "Reload. kind:1, param:0"),
    Noti("INITPOWERON", "loadType:1, param:1\n", "Reload. kind:1, param:1"),
    Noti("POWEROFF", "loadType:2\n", "Reload. kind:2, param:0"),
    Noti("RESET", "loadType:3\n", "Reload. kind:3, param:0"),
    App("CALIBRATION", 4, 2, "Calibration App", "[Calibration App] thread - create ok"),
    App("DRIVE", 5, 1, "Recording App", "[Recording App] Start - DRIVE("),
    App("NORMAL", 5, 1, "Recording App", "[Recording App] Start - DRIVE("),
    App("PARK", 6, 1, "Recording App", "[Recording App] Start - PARK("),
    {"PLAY",
     {"-s", "PLAY"},
     {"Start Mode - PLAY(7)", "[FileList] PlaySDScanInit - 0\n", "Active App ID Changed. -1 -> 4\n",
      "[PlaylistApp] CPlayList - ReadFolder - fisrt:0"},
     "PlaylistApp"},
    App("SETTING", 8, 6, "ListSetting App", "[CWindowBase] Setting Main, ID:0"),
    Noti("NOSD", "loadType:4\n", "Reload. kind:4, param:0"),
    Noti("NOTSUPPORTSD", "loadType:7\n", "Reload. kind:7, param:0"),
    Noti("SDERROR", "loadType:5\n", "Reload. kind:5, param:0"),
    Noti("SDFORMAT", "loadType:8, param:0\n", "Reload. kind:8, param:0"),
    Noti("SDREVERSE", "loadType:12\n", "Reload. kind:12, param:0"),
    Noti("SDSELECT", "loadType:9\n", "Reload. kind:9, param:0"),
    Noti("UPGRADE", "loadType:21\n", "Reload. kind:21, param:0"),
    Noti("UPGRADE_MODE", "loadType:23\n", "Reload. kind:23, param:0"),
    None("EVENT", 17),
    Noti("SLEEP", "loadType:25\n", "Reload. kind:25, param:0"),
    // The popup series on a fast clock; without a card CAPTURE saves nothing.
    None("POPUP", 19, {"Popup Display Start\n", "Popup Display End\n"}, {{"BB_SIM_TIME_SCALE", "50"}}),
    None("CAPTURE", 20,
         {"Popup Display Start\n", "[ScreenShot] /mnt/mmc is not mounted.\n",
          "[ScreenShot] /mnt/mmc/SCREENSHOT folder is not found.\n", "Popup Display End\n"},
         {{"BB_SIM_TIME_SCALE", "50"}}),
    {"IMAGE",
     {"-s", "IMAGE"},
     {"***** Image Viewer Mode *****\nStart Mode - IMAGE(21)\n", "Active App ID Changed. -1 -> 8\n",
      "[ImageViewer App] m_imageTotal:0"},
     "ImageViewer App"},
    {"IMG",
     {"-s", "IMG"},
     {"Start Mode - IMG(22)", "Img Test End", "Active App ID Changed. -1 -> 0. loadType:1\n",
      "[Notification App] Reload. kind:1, param:0"},
     "Notification App"},
    None("KS", 23),
    None("FBTEST", 24),
    None("ONGPS", 25),
    None("SPEEDCAM", 26),
    {"none", {}, {"Gui start. type:-1\n", "Active App ID Changed. -1 -> 0. loadType:1\n", "Reload. kind:1, param:0"},
     "Notification App"},
    {"unknown",
     {"-s", "BOGUS"},
     {"Start Mode - BOGUS(-1)\n", "Active App ID Changed. -1 -> 0. loadType:1\n"},
     "Notification App"},
    {"lower_case", {"-s", "drive"}, {"Start Mode - drive(-1)\n", "Active App ID Changed. -1 -> 0. loadType:1\n"},
     "Notification App"},
    {"unknown_keeps_earlier",
     {"-s", "PARK", "-s", "drive", "-x"},
     {"Start Mode - PARK(6)\n", "Start Mode - drive(6)\n", "Active App ID Changed. -1 -> 1\n"},
     "Recording App"},
    {"model_cut",
     {"-n", std::string(40, 'M')},
     {"[SETTING] Gui-Config: settings of " + std::string(31, 'M') + "\n"},
     "Notification App"},
};

class StartModeTest : public ::testing::TestWithParam<StartCase> {};

// What the active screen logs of message 2084 (user event 227).
std::string Noticed(const std::string& screen) {
  // These screens log the event by name. The image viewer logs the bare number 227 instead, so it
  // has its own text below.
  for (const char* built :
       {"Notification App", "Recording App", "ListSetting App", "Calibration App", "PlaylistApp"}) {
    if (screen == built) return "[" + screen + "] USER event : GUI_MSG_ID_UI_TEMP_CLEAR";
  }
  if (screen == "ImageViewer App") return "[" + screen + "] USER event : Not used USER event - 227";
  return "[" + screen + "] onUserEvent(227, 0, 0, 0, 0): not there yet";
}

// Runs one row from start to end: wait for the display thread, check the logged lines and their
// order, prove with a message that the receive loop is alive, then stop the program with SIGTERM
// and check its farewell lines.
TEST_P(StartModeTest, ShowsItsFirstScreenAndEndsCleanlyOnSigterm) {
  const StartCase& c = GetParam();
  bb::sim::TempBoard board;
  std::map<std::string, std::string> env = c.env;
  // Set after the row's own variables are copied, so they win over a variable of the same name,
  // while others such as BB_SIM_TIME_SCALE are kept.
  for (const char* v : {"BB_DEBUG_NOTIFICATION", "BB_DEBUG_RECORDING", "BB_DEBUG_SETTING", "BB_DEBUG_CALIBRATION",
                        "BB_DEBUG_PLAYLIST"}) {
    env[v] = "2";
  }
  CorvisProgram corvis(board.root(), c.args, "", "", env);
  ASSERT_TRUE(corvis.started());
  // IMG draws every resource picture before its first screen, so it gets 90 s instead of 20 s.
  // This is the limit for each wait, not a fixed delay.
  const int wait = std::string(c.label) == "IMG" ? 90000 : 20000;
  ASSERT_TRUE(corvis.WaitFor("run IPC Gui Thread : ", wait)) << corvis.Out();
  size_t at = 0;
  for (const std::string& line : c.lines) {
    ASSERT_TRUE(corvis.WaitFor(line, wait)) << line << "\n" << corvis.Out();
    // WaitFor looks through the whole output, so it cannot tell the order; this second search
    // starts at the previous match. If the first line is found at 700 and the next stands only at
    // 500, the result is npos. at then stays at 700, and the remaining lines are still checked
    // from there.
    size_t found = corvis.Out().find(line, at);
    EXPECT_NE(found, std::string::npos) << "out of order: " << line << "\n" << corvis.Out();
    if (found != std::string::npos) at = found;
  }
  // The receive loop runs: a message reaches the screen, or is dropped.
  ASSERT_TRUE(corvistest::SendToCorvis(board.root(), {"2084"}));
  if (c.screen != nullptr) {
    EXPECT_TRUE(corvis.WaitFor(Noticed(c.screen))) << corvis.Out();
  } else {
    EXPECT_TRUE(corvis.WaitFor("[ERROR] gui ipc msg : App ID is None. Skip msg - 2084")) << corvis.Out();
    // Checked only after the dropped message was logged, so the program has had its chance to open
    // a screen.
    EXPECT_FALSE(corvis.Has("Active App ID Changed."));
  }
  corvis.Signal(SIGTERM);
  // SIGTERM's default action would kill the process and make Wait return -1; 1 shows that the
  // program ended itself. Wait also joins the output reader, so the checks below see the complete
  // output without waiting.
  EXPECT_EQ(corvis.Wait(), 1) << corvis.Out();
  EXPECT_TRUE(corvis.Has("Corvis SIGTERM..\n"));
  EXPECT_TRUE(corvis.Has("[GUI] GuiDestroy\n"));
  EXPECT_TRUE(corvis.Has("[GUI] IPC Gui Destroy\n"));
  EXPECT_TRUE(corvis.Has("         gui stoppped in handler        \n"));
}

INSTANTIATE_TEST_SUITE_P(Modes, StartModeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.label); });

// Options are handled from left to right: SETTING is logged, -h prints the usage and ends the
// program with 0, and the second -s is never reached. No signal is needed to end it.
TEST(CorvisShellRun, HelpAfterOtherOptionsPrintsTheUsageAndEndsWithZero) {
  bb::sim::TempBoard board;
  CorvisProgram corvis(board.root(), {"-s", "SETTING", "-h", "-s", "PARK"});
  EXPECT_EQ(corvis.Wait(), 0);
  const std::string out = corvis.Out();
  EXPECT_TRUE(bbtest::Has(out, "Start Mode - SETTING(8)\n----------------------------------------\n"
                               "Usage: ./corvis [OPTION]\n"));
  EXPECT_TRUE(bbtest::Has(out, "CAPTURE         : capture(bmp image) all popups\n"));
  // The bracket ties the match to a start mode line such as "Start Mode - PARK(6)", so a plain
  // PARK in the usage text would not count.
  EXPECT_FALSE(bbtest::Has(out, "PARK(")) << "nothing after -h is read";
  EXPECT_FALSE(bbtest::Has(out, "Gui start."));
}

TEST(CorvisShellRun, SigintIsOnlyLogged) {
  bb::sim::TempBoard board;
  CorvisProgram corvis(board.root(), {"-s", "POWERON"}, "", "", {{"BB_SIM_TIME_SCALE", "50"}});
  ASSERT_TRUE(corvis.WaitFor("[Notification App] Reload. kind:1, param:0")) << corvis.Out();
  EXPECT_TRUE(corvis.Has("simulated board: timers run 50 times faster (BB_SIM_TIME_SCALE)\n"));
  corvis.Signal(SIGINT);
  ASSERT_TRUE(corvis.WaitFor("Corvis Aborted by signal Interrupt (2)..\nCorvis SIGINT..\n")) << corvis.Out();
  // Shows that the program still works after SIGINT. Kind 5 differs from the kind 1 of the start,
  // so the line awaited next cannot be an old one.
  ASSERT_TRUE(corvistest::SendToCorvis(board.root(), {"2006", "5", "0"}));
  EXPECT_TRUE(corvis.WaitFor("[Notification App] Reload. kind:5, param:0")) << corvis.Out();
  corvis.Signal(SIGTERM);
  EXPECT_EQ(corvis.Wait(), 1);
}

TEST(CorvisShellRun, WithoutADisplayTheProcessStaysUpWithoutScreens) {
  bb::sim::TempBoard board;
  // Has to come before CorvisProgram is made, because its constructor already starts the program.
  ASSERT_EQ(::unlink(board->Path("/dev/fb0").c_str()), 0);
  CorvisProgram corvis(board.root(), {"-s", "POWERON"});
  ASSERT_TRUE(corvis.WaitFor("[GUI] SDLInit fail\n")) << corvis.Out();
  ASSERT_TRUE(corvistest::SendToCorvis(board.root(), {"2084"}));
  ::usleep(300 * 1000);
  // A missing line cannot be waited for, hence the fixed pause before this check. The message sent
  // above would have been taken by the receive loop had it been started.
  EXPECT_FALSE(corvis.Has("run IPC Gui Thread")) << corvis.Out();
  corvis.Signal(SIGTERM);
  EXPECT_EQ(corvis.Wait(), 1);
}

TEST(CorvisShellRun, ACrashSignalIsReportedToCorvadAndEndsWithOne) {
  bb::sim::TempBoard board;
  pid_t corvad = bbtest::Start({bbtest::TestTool("corvad_standin")}, {{"BB_SIM_ROOT", board.root()}});
  ASSERT_GT(corvad, 0);
  const std::string journal = board.root() + "/corvad-standin.log";
  ASSERT_TRUE(bbtest::WaitFor([&] { return bbtest::Has(bbtest::ReadFile(journal), "start"); }, 10000));
  CorvisProgram corvis(board.root(), {"-s", "POWERON"});
  ASSERT_TRUE(corvis.WaitFor("[Notification App] Reload. kind:1, param:0")) << corvis.Out();
  // A touch release goes to corvad before the screen.
  ASSERT_TRUE(corvistest::SendToCorvis(board.root(), {"2008", "100", "100", "80"}));
  // The signal comes from outside, so the handler runs without a real memory fault in the program.
  corvis.Signal(SIGSEGV);
  EXPECT_EQ(corvis.Wait(), 1) << corvis.Out();
  EXPECT_TRUE(corvis.Has("Corvis Aborted by signal Segmentation fault (11)..\nCorvis SIGSEGV..\n")) << corvis.Out();
  EXPECT_TRUE(corvis.Has("gui process send IPC_MSG_ID_CORVAD_GUI_SIG_ERROR msg in handler\n"));
  // 11 is SIGSEGV's number, the same one corvis logs. The journal is written by another process,
  // so the entry may appear after corvis has ended and needs a wait.
  EXPECT_TRUE(bbtest::WaitFor([&] { return bbtest::Has(bbtest::ReadFile(journal), "recv 1137 4 11\n"); }, 10000))
      << bbtest::ReadFile(journal);
  EXPECT_TRUE(bbtest::Has(bbtest::ReadFile(journal), "recv 1050 0\n"));
  ::kill(corvad, SIGTERM);
  EXPECT_EQ(bbtest::Wait(corvad, 10000) != -1, true);
}

TEST(CorvisShellRun, TheProgramFolderIsWhereTheProgramIsWhateverItsCommandName) {
  bb::sim::TempBoard board;
  const std::string program = bbtest::Program("corvis");
  const std::string folder = program.substr(0, program.rfind('/'));
  const std::string cwd = board.root() + "/tmp";
  // Each pair is a command name and what is left when it is cut at its last slash; "corvis" has no
  // slash and stays whole. The names need not lead to the program, which is started by its real
  // path.
  for (auto [argv0, cut] : {std::pair<std::string, std::string>{"corvis", "corvis"},
                            {"/mnt/blackbox/bin/corvis", "/mnt/blackbox/bin"},
                            {"./corvis", "."},
                            {"../bin/corvis", "../bin"}}) {
    CorvisProgram corvis(board.root(), {"-h"}, argv0, cwd);
    EXPECT_EQ(corvis.Wait(), 0);
    // The folder before the bracket is the same for each name, which shows that it does not come
    // from argv[0]. The bracket holds the working folder and the cut name, such as "../bin" for
    // "../bin/corvis".
    EXPECT_TRUE(corvis.Has("[GUI] Gui Curr Path:" + folder + "(" + cwd + ", " + cut + ")\n")) << corvis.Out();
  }
}

}  // namespace
