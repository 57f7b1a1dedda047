// A receiver of an RTP/H.264 stream on a loopback port, for the stream
// tests: it keeps what each packet says (time stamp, marker, the NAL unit
// type it carries) so a test can count the pictures that came, their order
// and their key pictures.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bbtest {

// An even loopback UDP port whose odd neighbour (RTCP) is free too, so
// that a receiver such as ffprobe can take both.
inline int FreeRtpPort() {
  for (int attempt = 0; attempt < 50; attempt++) {
    int a = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(a, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::getsockname(a, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
      ::close(a);
      continue;
    }
    int port = ntohs(sa.sin_port);
    ::close(a);
    if (port % 2 != 0 || port > 65000) continue;
    bool free = true;
    for (int p : {port, port + 1}) {
      int s = ::socket(AF_INET, SOCK_DGRAM, 0);
      sa.sin_port = htons(static_cast<uint16_t>(p));
      free = free && ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
      ::close(s);
    }
    if (free) return port;
  }
  return 0;
}

// What ffprobe makes of the first three seconds (more than a key-picture group) of the stream that an SDP file
// describes (the stream must be running): codec, size and pictures read.
struct ProbedStream {
  std::string codec;
  int width = 0, height = 0, frames = 0;
};
inline ProbedStream ProbeSdp(const std::string& sdpPath) {
  const std::string cmd =
      "timeout 30 ffprobe -v error -protocol_whitelist file,udp,rtp -select_streams v:0 -count_frames "
      "-read_intervals %+3 -show_entries stream=codec_name,width,height,nb_read_frames -of default=nw=1 '" +
      sdpPath + "' 2>/dev/null";
  ProbedStream r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char line[256], codec[32] = {0};
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::sscanf(line, "codec_name=%31s", codec);
    std::sscanf(line, "width=%d", &r.width);
    std::sscanf(line, "height=%d", &r.height);
    std::sscanf(line, "nb_read_frames=%d", &r.frames);
  }
  ::pclose(p);
  r.codec = codec;
  return r;
}

class RtpListener {
 public:
  struct Packet {
    uint32_t timestamp;
    bool marker;
    int nal;  // NAL unit type (of the first unit of an aggregate, of the fragment's unit)
    bool start;  // the first packet of a NAL unit
  };

  explicit RtpListener(int port) : port_(port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    thread_ = std::thread([this] { Run(); });
  }
  ~RtpListener() {
    quit_ = true;
    thread_.join();
    ::close(fd_);
  }
  bool Bound() const { return bound_; }

  std::vector<Packet> Packets() {
    std::lock_guard<std::mutex> lock(mu_);
    return packets_;
  }
  // Pictures: the distinct time stamps in arrival order.
  std::vector<uint32_t> Pictures() {
    std::vector<uint32_t> ts;
    for (const Packet& p : Packets())
      if (ts.empty() || ts.back() != p.timestamp) ts.push_back(p.timestamp);
    return ts;
  }
  // Key pictures: those whose first unit is a sequence parameter set.
  size_t KeyPictures() {
    size_t n = 0;
    for (const Packet& p : Packets())
      if (p.start && p.nal == 7) n++;
    return n;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mu_);
    return packets_.size();
  }
  // Waits up to ms for at least n packets.
  bool WaitFor(size_t n, int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (Count() < n) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Waits until no packet came for quietMs (at most totalMs).
  void WaitQuiet(int quietMs, int totalMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    size_t last = Count();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      size_t now = Count();
      if (now != last) {
        last = now;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since > std::chrono::milliseconds(quietMs)) {
        return;
      }
    }
  }

 private:
  void Run() {
    uint8_t buf[2048];
    while (!quit_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n < 13 || (buf[0] >> 6) != 2) continue;
      const size_t head = 12 + 4u * (buf[0] & 0x0f);
      if (static_cast<size_t>(n) <= head) continue;
      Packet pk;
      pk.marker = (buf[1] & 0x80) != 0;
      pk.timestamp = (uint32_t{buf[4]} << 24) | (uint32_t{buf[5]} << 16) | (uint32_t{buf[6]} << 8) | buf[7];
      const uint8_t* payload = buf + head;
      const int type = payload[0] & 0x1f;
      pk.start = true;
      if (type == 24 && static_cast<size_t>(n) > head + 3) {  // STAP-A: the first unit
        pk.nal = payload[3] & 0x1f;
      } else if (type == 28 && static_cast<size_t>(n) > head + 1) {  // FU-A
        pk.nal = payload[1] & 0x1f;
        pk.start = (payload[1] & 0x80) != 0;
      } else {
        pk.nal = type;
      }
      std::lock_guard<std::mutex> lock(mu_);
      packets_.push_back(pk);
    }
  }

  int port_;
  int fd_ = -1;
  bool bound_ = false;
  std::atomic<bool> quit_{false};
  std::mutex mu_;
  std::vector<Packet> packets_;
  std::thread thread_;
};

}  // namespace bbtest
