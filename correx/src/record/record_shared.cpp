/*
 * Takes the inbox over as the own record, flushes the card's file system and cuts the board's
 * microsecond clock to whole seconds.
 */
#include "record/record_shared.h"

#include <fcntl.h>
#include <unistd.h>

#include "board/board.h"

void RecordTakeInbox() {
  auto lock = RecordContextLock();
  RecordContext& ctx = RecordCtx();
  ctx.info = ctx.inbox;
}

void RecordSyncCard() {
  int fd = ::open(bb::board::Path("/mnt/mmc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Without the mount directory there is nothing to flush.
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

time_t RecordWallSeconds() { return static_cast<time_t>(bb::board::WallClockUs() / 1000000); }
