// The state machine's entry point, AppThread, in its first form: until the
// state machine is built here, it keeps the status record and the usage
// report current on their timers, logs every other message as not handled
// and runs until a signal ends the daemon.
#include <unistd.h>

#include "app_debug.h"
#include "app_handoffs.h"
#include "app_info.h"
#include "app_msg_ids.h"
#include "app_shell.h"
#include "app_usage.h"
#include "ipc/ipc.h"
#include "mem/bb_mem.h"
#include "timer/timer.h"

POWER_OFF AppThread() {
  AppDebug(-1, "AppThread: the state machine is not there yet; keeping the status record and the usage report\n");
  StartTimer(APP_TIMER_INFO_UPDATE, 1000);
  StartTimer(APP_TIMER_USAGE, 5000);
  for (;;) {
    AppSignalCheck();
    SYSTEM_MESSAGE m;
    if (SystemMessageReceiveBlocked(&m, APP_MSG_TYPE_UI) <= 0) {
      ::usleep(10 * 1000);
      continue;
    }
    if (m.id == APP_MSG_ID_UI_TIMER && m.param1 == APP_TIMER_INFO_UPDATE) {
      AppInfoUpdate();
    } else if (m.id == APP_MSG_ID_UI_TIMER && m.param1 == APP_TIMER_USAGE) {
      AppDisplayUsage(0);
    } else {
      AppDebug(1, "app Ui msg : %d (param %d, %d) not handled yet\n", m.id, m.param1, m.param2);
    }
    if (m.payload != nullptr) bbMemFree(m.payload);
  }
}
