// The inter-process queues between real processes. Every case runs its
// programs as forked children on a fresh board root of its own; the test
// process itself never touches the board (its root is fixed once per
// process), so ctest can run the cases in parallel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "ipc/ipc.h"
#include "ipc/shm_queue.h"

namespace {

// Drives the queues from forked children and judges them by exit code: a child returns 0, or a
// small number for the check that failed, so the parent's assertion shows which step broke. A
// later child finds the messages and drop counts of an earlier one because both use the same root.
// Spawn starts a child and Wait reaps it; RunChild does both, so its children run strictly in
// turn, while cases that need overlap use Spawn with a pipe to line the processes up. The root
// object must outlive the children, because its destructor deletes the tree.
class BoardRoot {
 public:
  BoardRoot() {
    char tmpl[] = "/tmp/bb-ipc-test-XXXXXX";
    const char* p = mkdtemp(tmpl);
    if (p != nullptr) path_ = p;
  }
  ~BoardRoot() {
    std::error_code ec;
    // The error_code form reports a failed removal in ec instead of throwing a filesystem error
    // out of a destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs fn as a separate program on the board at root: its exit code is
// fn's result. A child that hangs is ended by its alarm and fails.
pid_t Spawn(const std::string& root, const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    // Set before fn runs, since the root is fixed at its first use in a process.
    setenv("BB_SIM_ROOT", root.c_str(), 1);
    // _exit keeps the child from returning into its copy of the test, where the BoardRoot
    // destructor would delete the tree the parent still uses. It also skips flushing stdio buffers
    // copied by the fork.
    _exit(fn());
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by signal maps above the small codes the children return: SIGKILL (9) gives 137, an
  // expired alarm (14) gives 142.
  return 128 + WTERMSIG(status);
}

int RunChild(const std::string& root, const std::function<int()>& fn) { return Wait(Spawn(root, fn)); }

IPC_MESSAGE Message(uint32_t queue, uint32_t id) {
  uint32_t payload[2] = {id, ~id};
  return IpcMakeMessage(queue, id, payload, sizeof payload);
}

// Waits through as many timed receives as it takes, up to about 5 s.
int ReceiveWithin(IPC_MESSAGE* m, int queue) {
  for (int i = 0; i < 25; ++i) {
    int r = IPCMessageReceiveBlocked(m, queue);
    // Only 0, a wait that ended idle, is tried again; a message (1) or an error (negative) ends
    // the loop at once.
    if (r != 0) return r;
  }
  return 0;
}

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened to 64 bits before the multiplication; 2 s and 345678901 ns give 2345.
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// Pipe used by a child to say it has reached a point.
struct Signal {
  int fd[2];
  Signal() { EXPECT_EQ(pipe(fd), 0); }
  ~Signal() {
    close(fd[0]);
    close(fd[1]);
  }
  // The byte stays in the pipe until it is read, so a Raise that comes before Await is not lost.
  // The pipe has to exist before the fork for both processes to share it.
  void Raise() { (void)!write(fd[1], "x", 1); }
  bool Await() {
    char c;
    return read(fd[0], &c, 1) == 1;
  }
};

}  // namespace

TEST(IpcQueue, MessageSentBeforeReceiverStartsArrivesWhole) {
  BoardRoot board;
  IPC_MESSAGE sent;
  // Fills the whole object, any padding included, so the memcmp in the receiver can compare all of
  // it. The bytes run 3, 10, 17 and wrap at 256. The real fields are set afterwards because this
  // loop overwrites them.
  for (size_t i = 0; i < sizeof sent; ++i) reinterpret_cast<uint8_t*>(&sent)[i] = static_cast<uint8_t>(i * 7 + 3);
  sent.queue = IPC_QUEUE_CORVAD;
  sent.id = 1018;
  // With the full length, the entire data area counts as payload that has to arrive.
  sent.length = IPC_MESSAGE_DATA_SIZE;

  EXPECT_EQ(RunChild(board.path(), [&] {
              if (IPCMessageInit(0, "Correx") != 1) return 1;
              return IPCMessageSend(sent) == 1 ? 0 : 2;
            }),
            0);
  // The sender has already exited, so for this second no child of the case is running and the
  // message has to survive without one.
  sleep(1);
  // The receiver is the queue's owner: its start must not reset the queue.
  EXPECT_EQ(RunChild(board.path(), [&] {
              if (IPCMessageInit(1, "Corvad") != 1) return 1;
              IPC_MESSAGE got;
              std::memset(&got, 0, sizeof got);
              if (IPCMessageReceiveBlocked(&got, IPC_QUEUE_CORVAD) != 1) return 2;
              if (std::memcmp(&got, &sent, sizeof got) != 0) return 3;
              // A second receive must find nothing: the message is delivered once.
              return IPCMessageReceive(&got, IPC_QUEUE_CORVAD) == 0 ? 0 : 4;
            }),
            0);
}

TEST(IpcQueue, FullQueueDropsCountsAndKeepsOrder) {
  BoardRoot board;
  const int extra = 10;
  EXPECT_EQ(RunChild(board.path(), [&] {
              int queued = 0, dropped = 0;
              // Nobody receives during this loop, so the first IPC_QUEUE_CAPACITY sends return 1
              // and the last 10 return 0.
              for (uint32_t i = 0; i < IPC_QUEUE_CAPACITY + extra; ++i) {
                int r = IPCMessageSend(Message(IPC_QUEUE_CORREX, i));
                if (r == 1) ++queued;
                if (r == 0) ++dropped;
              }
              if (queued != static_cast<int>(IPC_QUEUE_CAPACITY) || dropped != extra) return 1;
              return IPCMessageDropped(IPC_QUEUE_CORREX) == extra ? 0 : 2;
            }),
            0);
  // Another process sees the same count, and the first messages in order.
  EXPECT_EQ(RunChild(board.path(), [&] {
              if (IPCMessageDropped(IPC_QUEUE_CORREX) != extra) return 1;
              IPC_MESSAGE m;
              for (uint32_t i = 0; i < IPC_QUEUE_CAPACITY; ++i) {
                // Ids from 0 upwards show that a full queue refuses the new message and does not
                // overwrite the oldest.
                if (IPCMessageReceive(&m, IPC_QUEUE_CORREX) != 1 || m.id != i) return 2;
              }
              if (IPCMessageReceive(&m, IPC_QUEUE_CORREX) != 0) return 3;
              // Once drained, the queue accepts messages again; the earlier drops leave no lasting
              // block.
              return IPCMessageSend(Message(IPC_QUEUE_CORREX, 1)) == 1 ? 0 : 4;
            }),
            0);
}

TEST(IpcQueue, BlockingReceiveReturnsWhenIdleAndWakesOnMessage) {
  BoardRoot board;
  EXPECT_EQ(RunChild(board.path(), [] {
              IPC_MESSAGE m;
              int64_t t0 = NowMs();
              if (IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORLINK) != 0) return 1;
              int64_t waited = NowMs() - t0;
              // The lower bound shows that the call really waits instead of polling once; the
              // upper one is loose to allow for a busy machine.
              return (waited >= 100 && waited < 2000) ? 0 : 2;
            }),
            0);

  Signal waiting;
  pid_t receiver = Spawn(board.path(), [&] {
    IPCMessageInit(0, "Corlink");
    waiting.Raise();
    IPC_MESSAGE m;
    // One timed receive may run out before the sender has started, hence the repeated wait.
    if (ReceiveWithin(&m, IPC_QUEUE_CORLINK) != 1) return 1;
    return m.id == 9001 ? 0 : 2;
  });
  ASSERT_TRUE(waiting.Await());
  // The signal is raised just before the receive, so this gives the child time to enter its wait.
  // If it is slower, the message is simply queued and the case still passes.
  usleep(50 * 1000);
  EXPECT_EQ(RunChild(board.path(), [] { return IPCMessageSend(Message(IPC_QUEUE_CORLINK, 9001)) == 1 ? 0 : 1; }), 0);
  EXPECT_EQ(Wait(receiver), 0);
}

TEST(IpcQueue, ClearDropsPendingOfOneQueueOrOfTheQueuesReceived) {
  BoardRoot board;
  EXPECT_EQ(RunChild(board.path(), [] {
              for (uint32_t i = 0; i < 5; ++i) IPCMessageSend(Message(IPC_QUEUE_CORVAD, 1001 + i));
              for (uint32_t i = 0; i < 3; ++i) IPCMessageSend(Message(IPC_QUEUE_CORVIS, 2001 + i));
              return 0;
            }),
            0);
  EXPECT_EQ(RunChild(board.path(), [] {
              IPCMessageInit(1, "Corvad");
              IPC_MESSAGE m;
              if (IPCMessageReceive(&m, IPC_QUEUE_CORVAD) != 1 || m.id != 1001) return 1;
              // Only the queue this process receives from is cleared.
              if (IPCMessageClear(0) != 4) return 2;
              if (IPCMessageReceive(&m, IPC_QUEUE_CORVAD) != 0) return 3;
              // Five messages were sent to CORVAD and one was taken, so the clear with 0 counted
              // 4. Finding all 3 here shows that it left this queue alone.
              if (IPCMessageClear(IPC_QUEUE_CORVIS) != 3) return 4;
              return IPCMessageReceive(&m, IPC_QUEUE_CORVIS) == 0 ? 0 : 5;
            }),
            0);
}

TEST(IpcQueue, TwoBoardsNeverShareMessagesAndQueuesAreOwnerOnly) {
  BoardRoot a, b;
  EXPECT_EQ(RunChild(a.path(), [] { return IPCMessageSend(Message(IPC_QUEUE_CORVAD, 1)) == 1 ? 0 : 1; }), 0);
  EXPECT_EQ(RunChild(b.path(), [] {
              IPC_MESSAGE m;
              // Board a already holds a message under the same queue number, so an empty result
              // here means the root separates the queues.
              if (IPCMessageReceive(&m, IPC_QUEUE_CORVAD) != 0) return 1;
              return IPCMessageSend(Message(IPC_QUEUE_CORVAD, 2)) == 1 ? 0 : 2;
            }),
            0);
  EXPECT_EQ(RunChild(a.path(), [] {
              IPC_MESSAGE m;
              if (IPCMessageReceive(&m, IPC_QUEUE_CORVAD) != 1 || m.id != 1) return 1;
              return IPCMessageReceive(&m, IPC_QUEUE_CORVAD) == 0 ? 0 : 2;
            }),
            0);

  struct stat st;
  ASSERT_EQ(stat((a.path() + "/run/ipc").c_str(), &st), 0);
  // The mask strips the file type bits and leaves the permissions: 0700 and, for the queue file
  // below, 0600 give group and others no access.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((a.path() + "/run/ipc/q1000").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(IpcQueue, ProgramsStartingTogetherShareOneQueue) {
  BoardRoot board;
  const int n = 8;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> senders;
  for (int k = 0; k < n; ++k) {
    senders.push_back(Spawn(board.path(), [&, k] {
      // The read below ends only when every copy of the write end is closed, so each child must
      // drop the one it inherited or it would wait on itself.
      close(gate[1]);
      char c;
      (void)!read(gate[0], &c, 1);  // returns when the gate closes
      if (IPCMessageInit(k == 0 ? 1 : 0, "Starter") != 1) return 1;
      return IPCMessageSend(Message(IPC_QUEUE_CORVAD, 100 + k)) == 1 ? 0 : 2;
    }));
  }
  close(gate[0]);
  // Closing the last write end releases all the children at once, which is why it comes after the
  // final fork.
  close(gate[1]);
  for (pid_t p : senders) EXPECT_EQ(Wait(p), 0);

  EXPECT_EQ(RunChild(board.path(), [&] {
              std::set<uint32_t> ids;
              IPC_MESSAGE m;
              while (IPCMessageReceive(&m, IPC_QUEUE_CORVAD) == 1) ids.insert(m.id);
              // Ids 100 to 107 are expected. If two starters had each set up a queue of their own,
              // some of them would be missing here.
              return static_cast<int>(ids.size()) == n ? 0 : 1;
            }),
            0);
  for (const auto& e : std::filesystem::directory_iterator(board.path() + "/run/ipc")) {
    EXPECT_EQ(e.path().filename().string().find(".init"), std::string::npos) << e.path();
  }
}

TEST(IpcQueue, ProcessKilledHoldingTheLockDoesNotWedgeTheQueue) {
  BoardRoot board;
  EXPECT_EQ(RunChild(board.path(), [] { return IPCMessageSend(Message(IPC_QUEUE_CORREX, 1)) == 1 ? 0 : 1; }), 0);

  // Stands for a sender or receiver killed inside its copy.
  Signal locked;
  pid_t holder = Spawn(board.path(), [&] {
    std::string err;
    // Opens the queue beneath the IPC calls, because the lock has to stay held between two steps.
    auto q = bb::ipc::ShmQueue::Open(bb::board::RuntimeDir() + "/ipc", IPC_QUEUE_CORREX, &err);
    if (!q || !q->Lock(1000)) return 1;
    locked.Raise();
    pause();
    return 2;
  });
  ASSERT_TRUE(locked.Await());
  // SIGKILL cannot be caught, so neither an unlock nor a destructor runs in the holder.
  kill(holder, SIGKILL);
  EXPECT_EQ(Wait(holder), 128 + SIGKILL);

  EXPECT_EQ(RunChild(board.path(), [] {
              // The send has to get past the dead holder's lock, and message 1 from before the
              // kill must still come out ahead of message 2.
              if (IPCMessageSend(Message(IPC_QUEUE_CORREX, 2)) != 1) return 1;
              IPC_MESSAGE m;
              if (IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORREX) != 1 || m.id != 1) return 2;
              if (IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORREX) != 1 || m.id != 2) return 3;
              return 0;
            }),
            0);
}

TEST(IpcQueue, ReceiverKilledWhileWaitingDoesNotWedgeTheQueue) {
  BoardRoot board;
  Signal waiting;
  pid_t receiver = Spawn(board.path(), [&] {
    IPC_MESSAGE m;
    // This receive does not block, so the child has already used the queue when it signals and
    // only the blocking wait remains.
    IPCMessageReceive(&m, IPC_QUEUE_CORREX);
    waiting.Raise();
    for (;;) IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORREX);
    return 0;
  });
  ASSERT_TRUE(waiting.Await());
  usleep(50 * 1000);
  kill(receiver, SIGKILL);
  EXPECT_EQ(Wait(receiver), 128 + SIGKILL);

  EXPECT_EQ(RunChild(board.path(), [] {
              if (IPCMessageSend(Message(IPC_QUEUE_CORREX, 7)) != 1) return 1;
              IPC_MESSAGE m;
              return (IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORREX) == 1 && m.id == 7) ? 0 : 2;
            }),
            0);
}

TEST(IpcQueue, NumberThatIsNoQueueIsRefused) {
  BoardRoot board;
  EXPECT_EQ(RunChild(board.path(), [] {
              IPC_MESSAGE m;
              // A refusal is negative, which sets it apart from 0 for a full or empty queue. For a
              // receive, 0 is no queue number, although IPCMessageClear accepts it.
              if (IPCMessageSend(Message(1234, 1)) >= 0) return 1;
              if (IPCMessageReceive(&m, 0) >= 0) return 2;
              return IPCMessageReceiveBlocked(&m, 1234) < 0 ? 0 : 3;
            }),
            0);
}
