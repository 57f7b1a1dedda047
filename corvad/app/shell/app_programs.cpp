// The model name, the program folder, and the programs corvad starts from
// it and ends.
#include "app/shell/app_programs.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/devices/app_devices.h"
#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/state/app_state.h"
#include "board/board.h"
#include "process/process.h"

namespace {

constexpr size_t kFolderSize = 128;
constexpr size_t kCommandSize = 128;
constexpr char kDefaultFolder[] = "/mnt/blackbox/bin/";
constexpr char kModel[] = "KT-71A";

char g_model[32];
char g_folder[kFolderSize];
bool g_folderUsable = false;
bool g_folderOnBoard = false;  // the device's fixed folder, mapped through the board

// ---- program starts ----

// Starts folder/name with args, logging the command as a shell would read
// it. Nothing runs when the folder is unusable or the command is too long
// for its 128 bytes: a cut path could name another program.
void StartProgram(const char* name, const std::vector<std::string>& args) {
  if (!g_folderUsable) {
    AppDebug(-1, "program folder unusable: %s not started\n", name);
    return;
  }
  std::string text = std::string(g_folder) + "/" + name;
  for (const std::string& a : args) text += " " + a;
  text += " &";
  if (text.size() >= kCommandSize) {
    AppDebug(-1, "start command of %s longer than %zu bytes: not started\n", name, kCommandSize - 1);
    return;
  }
  std::string program = std::string(g_folder) + "/" + name;
  if (g_folderOnBoard) program = bb::board::Path(program);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  bb::proc::Spawn(argv);
  AppDebug(0, "%s\n", text.c_str());
}

}  // namespace

// ---- model and folder ----

int SetModelName() {
  std::memset(g_model, 0, sizeof g_model);
  std::snprintf(g_model, sizeof g_model, "%s", kModel);
  AppDebug(-1, "MODEL : %s(%s)\n", g_model, APP_COMPANY_NAME);
  return 0;
}

const char* GetModelName() { return g_model; }

void SetCurrPath(const char* argv0) {
  const char* arg = argv0 != nullptr ? argv0 : "";
  char cwd[kFolderSize];
  bool haveCwd = ::getcwd(cwd, sizeof cwd) != nullptr;
  if (!haveCwd) cwd[0] = '\0';

  std::string folder;
  bool onBoard = false;
  const char* slash = std::strrchr(arg, '/');
  if (slash == nullptr) {
    folder = kDefaultFolder;
    onBoard = true;
  } else if (slash != arg && arg[0] != '/' && !haveCwd) {
    AppDebug(-1, "App Curr Path: working directory unreadable, using %s\n", kDefaultFolder);
    folder = kDefaultFolder;
    onBoard = true;
  } else {
    // Made absolute once, here: the programs are started later, whatever
    // the working directory is then.
    std::string dir(arg, static_cast<size_t>(slash - arg));
    if (!dir.empty() && dir[0] != '/') dir = std::string(cwd) + "/" + dir;
    if (!dir.empty()) {
      dir = std::filesystem::path(dir).lexically_normal().string();
      if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    }
    folder = dir;
  }
  g_folderUsable = folder.size() < kFolderSize;
  g_folderOnBoard = onBoard;
  if (g_folderUsable) {
    std::snprintf(g_folder, sizeof g_folder, "%s", folder.c_str());
  } else {
    g_folder[0] = '\0';
    AppDebug(-1, "App Curr Path: folder of %s longer than %zu bytes: no program will be started\n", arg,
             kFolderSize - 1);
  }
  AppDebug(-1, "App Curr Path:%s(%s, %s)\n", g_folder, cwd, arg);
}

const char* GetCurrPath() { return g_folder; }

// ---- program starts and ends ----

void AppCallRecord() { StartProgram("correx", {}); }

bool AppCallRecordUnlessRunning() {
  if (AppIsRunning("correx") >= 0) return false;
  AppDebug(0, "CORVAD run CORREX.\n");
  AppCallRecord();
  return true;
}

void AppCallFactoryRecord() { StartProgram("correx", {"-r2", "-c2", "-f1"}); }

void AppCallConnect() {
  if (AppDevices().hasWifi()) {
    CORVAD_INFO* info = GetBlackBoxAppInfo();
    info->wifiModule = 0;
    info->wifiOn = 0;
    AppDevices().wifiPower(false);
    AppDevices().ledSetWifiStatus(0);
  } else {
    AppDebug(-1, "wifiDrv is NULL, call DeviceDrvInit() first!\n");
  }
  if (AppIsRunning("corlink") == -1) StartProgram("corlink", {});
}

void AppCallPlayer() { StartProgram("cormira", {}); }

void AppCallGui() {
  std::string model = std::string("-n") + GetModelName();
  StartProgram("corvis", {model, AppGetSystemInitMode() > 0 ? "-sINITPOWERON" : "-sPOWERON"});
}

int AppRecordDeinit() {
  KillApp("correx", AppIsRunning("correx"));
  return 1;
}

int AppConnectDeinit() {
  KillApp("corlink", AppIsRunning("corlink"));
  return 1;
}
