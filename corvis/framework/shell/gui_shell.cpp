/*
 * Brings the interface up and down in a fixed order and works out the program's folder. GuiInit
 * prepares the display, settings, records and screens before it starts the request and receive
 * threads; GuiDestroy joins both threads before it deletes what they use. Each thread has a run
 * flag that asks it to end and a made flag that says whether there is a handle to join.
 * SetCurrPath has to run before GuiProgramFile, which builds on the stored folder.
 */
#include "shell/gui_shell.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "board/board.h"
#include "builders/gui_player.h"
#include "display/gui_draw.h"
#include "display/gui_sdl.h"
#include "ipc/gui_receive.h"
#include "ipc/gui_request.h"
#include "ipc/gui_senders.h"
#include "ipc/ids_corvad.h"
#include "screen/app_switcher.h"
#include "settings/settings.h"
#include "shell/gui_log.h"
#include "shell/gui_records.h"
#include "shell/gui_start_mode.h"
#include "shell/shell_testing.h"
#include "timer/timer.h"

namespace {

constexpr size_t kPathSize = 128;
constexpr char kDeviceFolder[] = "/mnt/blackbox/bin/";

char g_path[kPathSize];
bool g_pathOnBoard = false;  // the device folder, mapped through the board

struct Thread {
  pthread_t handle;
  bool made = false;
};
Thread g_request;
Thread g_receive;

void Stop(Thread* t, std::atomic<int32_t>& run, const char* line) {
  // Without a created thread the handle means nothing and must not be joined. As made is cleared
  // after the join, a second call returns here.
  if (!t->made) return;
  run = 0;
  ::usleep(1000);
  pthread_join(t->handle, nullptr);
  t->made = false;
  GuiDebug(0, "%s", line);
}

}  // namespace

void SetCurrPath(const char* argv0) {
  const char* arg = argv0 != nullptr ? argv0 : "";
  char cwd[kPathSize];
  // Fails if the working directory does not fit in 128 bytes; cwd, like cut, is used only in the
  // log line below.
  if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  std::string cut = arg;
  if (size_t slash = cut.rfind('/'); slash != std::string::npos) cut.resize(slash);

  // The running program's own folder, whatever its command name says.
  char self[PATH_MAX];
  // readlink does not terminate the text, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = n > 0 ? std::string(self, static_cast<size_t>(n)) : "";
  // Drops the program's file name: "/opt/gui/corvis" becomes "/opt/gui". A program directly under
  // the root gives an empty folder.
  folder = folder.substr(0, folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
  // Falls back to the device folder when the link could not be read, the folder is empty, or it
  // has 128 characters or more and would be cut in g_path.
  g_pathOnBoard = folder.empty() || folder.size() >= kPathSize;
  std::snprintf(g_path, sizeof g_path, "%s", g_pathOnBoard ? kDeviceFolder : folder.c_str());
  GuiDebug(-1, "Gui Curr Path:%s(%s, %s)\n", g_path, cwd, cut.c_str());
}

const char* GetCurrPath() { return g_path; }

std::string GuiProgramFile(const char* name) {
  std::string file = std::string(g_path) + "/" + name;
  return g_pathOnBoard ? bb::board::Path(file) : file;
}

void corvis::testing::SetProgramFolder(const char* folder) {
  std::snprintf(g_path, sizeof g_path, "%s", folder);
  g_pathOnBoard = false;
}

int GuiKmsg() { return 0; }

int GuiSendAliveMsg() { return GuiAppIPCCommand(IPC_MSG_ID_CORVAD_GUI_ALIVE); }

void GuiInit(int startMode) {
  GuiDispLayerInit();
  KillAllTimer();
  // A failed load is only logged, and the start goes on.
  if (SettingBackupLoad() > 0) {
    GuiDebug(0, "GUI backup config load Success.\n");
  } else {
    GuiDebug(0, "GUI backup config load Fail.\n");
  }
  // 0 means failure here. The early return leaves no screens and no threads, and both made flags
  // stay false, so GuiDestroy has nothing to join.
  if (SDLInit() == 0) {
    GuiDebug(-1, "SDLInit fail\n");
    return;
  }
  GuiRecordsClear();
  // Before either thread exists: the PLAY start mode's scan fills the play
  // record on the receive thread (the recorded-file list is set up by main).
  GuiPlayerInit();
  GuiAppInit();

  // Raised before pthread_create so that the new thread cannot read the old value. If creation
  // fails it is lowered again, and the receive thread is still tried.
  GuiThreadRunFlag() = 1;
  if (int rc = pthread_create(&g_request.handle, nullptr, GuiThread, nullptr); rc != 0) {
    GuiThreadRunFlag() = 0;
    GuiDebug(-1, "GuiInit - create error:%d(%s)\n", rc, std::strerror(rc));
  } else {
    g_request.made = true;
    GuiDebug(0, "GuiInit - create ok : pid - %d, tid - %ld, param:%d\n", 0,
             static_cast<long>(g_request.handle), startMode);
  }
  IPCGuiThreadRunFlag() = 1;
  // The start mode travels in the pointer value itself, so nothing has to outlive this call; the
  // thread must convert it back and not dereference it.
  void* arg = reinterpret_cast<void*>(static_cast<intptr_t>(startMode));
  if (int rc = pthread_create(&g_receive.handle, nullptr, IPCGuiInterfaceThread, arg); rc != 0) {
    IPCGuiThreadRunFlag() = 0;
    GuiDebug(-1, "IPC Gui Interface - create error:%d(%s)\n", rc, std::strerror(rc));
  } else {
    g_receive.made = true;
    GuiDebug(0, "IPC Gui Interface - create ok : pid - %d, tid - %ld, param:%d\n", 0,
             static_cast<long>(g_receive.handle), startMode);
  }
}

void GuiDestroy() {
  Stop(&g_request, GuiThreadRunFlag(), "GuiDestroy\n");
  Stop(&g_receive, IPCGuiThreadRunFlag(), "IPC Gui Destroy\n");
  // Both threads are joined by now, so neither can call a screen while it is being deleted.
  GuiAppDestroy();
  GuiStartModeRelease();
  GuiDispLayerDeInit();
  SDLDestroy();
}

void DeInit() {
  GuiDestroy();
  // Timers and the system queue go after GuiDestroy, so they are still there while the two threads
  // finish.
  TimerDestroy();
  SystemMessageRemove();
}
