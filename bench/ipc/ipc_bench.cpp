// One-way latency and throughput of 812-byte messages between two
// processes: the board's message queues against a raw Unix-domain datagram
// socket pair between the same two processes, in the same run.
//
//   ipc_bench [latency-count [throughput-count]]
//
// Latency: the sender stamps each message with the monotonic clock and
// waits for an acknowledgement before the next, so every message finds its
// receiver asleep; the receiver takes the difference. Throughput: messages
// go in windows of 128 (half a queue, so none is dropped) with one
// acknowledgement per window. Runs on its own board root unless BB_SIM_ROOT
// is set. Exits 1 when a target is missed.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ipc/ipc.h"

namespace {

constexpr uint32_t kDataQueue = IPC_QUEUE_CORREX;
constexpr uint32_t kAckQueue = IPC_QUEUE_CORVAD;
constexpr int kWindow = 128;
static_assert(kWindow < static_cast<int>(IPC_QUEUE_CAPACITY));

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// One way of carrying a message in each direction.
struct Channel {
  virtual ~Channel() = default;
  virtual void Send(const IPC_MESSAGE& m) = 0;  // data, sender to receiver
  virtual void Receive(IPC_MESSAGE* m) = 0;
  virtual void Ack() = 0;                       // receiver to sender
  virtual void AwaitAck() = 0;
};

struct QueueChannel : Channel {
  void Send(const IPC_MESSAGE& m) override {
    while (IPCMessageSend(m) != 1) {
      std::fprintf(stderr, "ipc_bench: send dropped\n");
      _exit(2);
    }
  }
  void Receive(IPC_MESSAGE* m) override {
    while (IPCMessageReceiveBlocked(m, kDataQueue) != 1) {
    }
  }
  void Ack() override {
    IPC_MESSAGE a = IpcMakeMessage(kAckQueue, 1, nullptr, 0);
    IPCMessageSend(a);
  }
  void AwaitAck() override {
    IPC_MESSAGE a;
    while (IPCMessageReceiveBlocked(&a, kAckQueue) != 1) {
    }
  }
};

struct SocketChannel : Channel {
  int data[2], ack[2];  // [0] sender's end, [1] receiver's end
  SocketChannel() {
    if (socketpair(AF_UNIX, SOCK_DGRAM, 0, data) != 0 || socketpair(AF_UNIX, SOCK_DGRAM, 0, ack) != 0) {
      std::perror("socketpair");
      std::exit(2);
    }
  }
  void Send(const IPC_MESSAGE& m) override {
    if (send(data[0], &m, sizeof m, 0) != static_cast<ssize_t>(sizeof m)) _exit(2);
  }
  void Receive(IPC_MESSAGE* m) override {
    if (recv(data[1], m, sizeof *m, 0) != static_cast<ssize_t>(sizeof *m)) _exit(2);
  }
  void Ack() override {
    char c = 1;
    if (send(ack[1], &c, 1, 0) != 1) _exit(2);
  }
  void AwaitAck() override {
    char c;
    if (recv(ack[0], &c, 1, 0) != 1) _exit(2);
  }
};

struct Latency {
  double medianUs, p99Us;
};

// The receiver's half, run in the child: latencies go back over `out`.
void ReceiveLatency(Channel& ch, int count, int out) {
  std::vector<int64_t> ns(count);
  IPC_MESSAGE m;
  for (int i = 0; i < count; ++i) {
    ch.Receive(&m);
    int64_t sent;
    std::memcpy(&sent, m.data, sizeof sent);
    ns[i] = NowNs() - sent;
    ch.Ack();
  }
  std::sort(ns.begin(), ns.end());
  Latency l{ns[count / 2] / 1000.0, ns[static_cast<size_t>(count * 0.99)] / 1000.0};
  (void)!write(out, &l, sizeof l);
}

void SendLatency(Channel& ch, int count) {
  IPC_MESSAGE m = IpcMakeMessage(kDataQueue, 4043, nullptr, IPC_MESSAGE_DATA_SIZE);
  for (int i = 0; i < count; ++i) {
    int64_t now = NowNs();
    std::memcpy(m.data, &now, sizeof now);
    ch.Send(m);
    ch.AwaitAck();
  }
}

void ReceiveThroughput(Channel& ch, int count) {
  IPC_MESSAGE m;
  for (int i = 1; i <= count; ++i) {
    ch.Receive(&m);
    if (i % kWindow == 0 || i == count) ch.Ack();
  }
}

double SendThroughput(Channel& ch, int count) {
  IPC_MESSAGE m = IpcMakeMessage(kDataQueue, 4043, nullptr, IPC_MESSAGE_DATA_SIZE);
  int64_t t0 = NowNs();
  for (int i = 1; i <= count; ++i) {
    m.id = static_cast<uint32_t>(i);
    ch.Send(m);
    if (i % kWindow == 0 || i == count) ch.AwaitAck();
  }
  return count / ((NowNs() - t0) / 1e9);
}

}  // namespace

int main(int argc, char** argv) {
  const int latencyCount = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int throughputCount = argc > 2 ? std::atoi(argv[2]) : 500000;
  if (latencyCount < 100 || throughputCount < kWindow) {
    std::fprintf(stderr, "usage: ipc_bench [latency-count>=100 [throughput-count>=%d]]\n", kWindow);
    return 2;
  }

  std::string ownRoot;
  if (getenv("BB_SIM_ROOT") == nullptr) {
    char tmpl[] = "/tmp/bb-ipc-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      std::perror("mkdtemp");
      return 2;
    }
    ownRoot = tmpl;
    setenv("BB_SIM_ROOT", tmpl, 1);
  }

  SocketChannel sock;
  QueueChannel queue;
  int results[2];
  if (pipe(results) != 0) return 2;

  pid_t child = fork();
  if (child == 0) {
    IPCMessageInit(0, "Receiver");
    ReceiveLatency(sock, latencyCount, results[1]);
    ReceiveLatency(queue, latencyCount, results[1]);
    ReceiveThroughput(sock, throughputCount);
    ReceiveThroughput(queue, throughputCount);
    _exit(0);
  }
  IPCMessageInit(1, "Sender");
  SendLatency(sock, latencyCount);
  SendLatency(queue, latencyCount);
  double sockRate = SendThroughput(sock, throughputCount);
  double queueRate = SendThroughput(queue, throughputCount);
  Latency sockLat{}, queueLat{};
  (void)!read(results[0], &sockLat, sizeof sockLat);
  (void)!read(results[0], &queueLat, sizeof queueLat);
  int status = 0;
  waitpid(child, &status, 0);
  uint64_t dropped = IPCMessageDropped(kDataQueue);
  if (!ownRoot.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(ownRoot, ec);
  }

  double latRatio = queueLat.medianUs / sockLat.medianUs;
  double rateRatio = queueRate / sockRate;
  std::printf("812-byte messages between two processes (%d for latency, %d for throughput)\n", latencyCount,
              throughputCount);
  std::printf("%-22s %12s %12s %16s\n", "", "median us", "p99 us", "messages/s");
  std::printf("%-22s %12.2f %12.2f %16.0f\n", "unix datagram socket", sockLat.medianUs, sockLat.p99Us, sockRate);
  std::printf("%-22s %12.2f %12.2f %16.0f\n", "board message queue", queueLat.medianUs, queueLat.p99Us, queueRate);
  std::printf("ratio queue/socket: median latency %.2f (target <= 2.00), p99 latency %.2f, throughput %.2f\n",
              latRatio, queueLat.p99Us / sockLat.p99Us, rateRatio);
  std::printf("queue throughput %.0f messages/s (target >= 200000), dropped %llu\n", queueRate,
              static_cast<unsigned long long>(dropped));
  bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && latRatio <= 2.0 && queueRate >= 200000 && dropped == 0;
  std::printf("ipc: queue / socket median latency %.2f (target <= 2.00), queue %.0f messages/s (target >= 200000), "
              "dropped %llu (target 0): %s\n",
              latRatio, queueRate, static_cast<unsigned long long>(dropped), ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
