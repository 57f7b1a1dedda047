// The network stream: the streaming control's checks, the live stream fed
// with the streamed channel's own encoded pictures and the recorded-file
// stream, each described in the board's run/stream.sdp.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "media/pipeline.h"

namespace bb::media {

namespace {

std::string SdpPath() { return bb::board::RuntimeDir() + "/stream.sdp"; }

bool WriteSdp(const std::string& text) {
  // The text goes to a temporary name first and is then renamed, so a reader finds either the old
  // description or the complete new one.
  const std::string path = SdpPath(), tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // The close comes first in the expression so that the descriptor is released even after a failed
  // or short write.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Streams from the simulated board never leave the machine: loopback
// addresses (127.0.0.0/8) only.
bool TargetAllowed(const char* address, int port) {
  in_addr a;
  // inet_pton takes only a dotted IPv4 address and returns 1 only on success, so a host name such
  // as localhost is refused.
  if (port < 1 || port > 65535 || inet_pton(AF_INET, address, &a) != 1) return false;
  return (ntohl(a.s_addr) >> 24) == 127;
}

std::string Address(const VRKBB_STREAM_CONTROL& c) { return std::string(c.address, strnlen(c.address, sizeof c.address)); }

}  // namespace

void Pipeline::StreamPicture(Channel& ch, const Packet& pk) {
  // With no live stream liveChannel_ is -1, which matches no channel.
  if (liveChannel_.load(std::memory_order_relaxed) == ch.cfg.channel) sender_.PushLive(pk.data, pk.key);
}

// The request is queued so that wantKey changes in DrainCommands, between pictures. Post locks
// mu_, so callers must have released it.
void Pipeline::AskKey(int channel) {
  // A running channel makes its next picture a key picture, so the stream
  // need not wait for the next one of the group.
  Post([this, channel] { channels_[static_cast<size_t>(channel)].run.wantKey = true; });
}

void Pipeline::StopStream() {
  // The channel is cleared before the sender stops, so later pictures no longer match.
  liveChannel_ = -1;
  sender_.Stop();
  ::unlink(SdpPath().c_str());
}

int Pipeline::StartLiveStream(const VRKBB_STREAM_CONTROL& c) {
  int w, h;
  {
    // The size is copied inside this short lock, which must end before AskKey queues its command
    // under the same mutex.
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_ || stopping_) return VRKBB_ERR_STATE;
    w = channels_[static_cast<size_t>(c.channel)].width;
    h = channels_[static_cast<size_t>(c.channel)].height;
  }
  // The previous stream ends before the new one is tried, so after a failed start neither is
  // running.
  StopStream();
  std::string sdp;
  if (sender_.StartLive(Address(c), c.port, w, h, &sdp) != 0 || !WriteSdp(sdp)) {
    BB_LOG(PipelineLog(), 0, "stream: live to %s:%d did not start\n", Address(c).c_str(), c.port);
    StopStream();
    return VRKBB_ERR_DEVICE;
  }
  // Pictures are let through only once the sender has started and the description is in place;
  // then a key picture is requested.
  liveChannel_ = c.channel;
  AskKey(c.channel);
  BB_LOG(PipelineLog(), 1, "stream: live channel %d to %s:%d\n", c.channel, Address(c).c_str(), c.port);
  return 0;
}

int Pipeline::StartFileStream(const VRKBB_STREAM_CONTROL& c) {
  const char* path = c.path;
  // Without a path of its own, the call streams the first entry of its playlist.
  if (path == nullptr && c.playlist) path = c.playlist(0);
  struct stat st;
  // The file is checked before StopStream, so a wrong path leaves a running stream alone.
  if (path == nullptr || ::stat(bb::board::Path(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return VRKBB_ERR_PARAM;
  StopStream();
  std::string sdp;
  if (sender_.StartFile(bb::board::Path(path), c.track, Address(c), c.port, &sdp) != 0 || !WriteSdp(sdp)) {
    BB_LOG(PipelineLog(), 0, "stream: %s (track %d) to %s:%d did not start\n", path, c.track, Address(c).c_str(),
           c.port);
    StopStream();
    return VRKBB_ERR_PARAM;
  }
  BB_LOG(PipelineLog(), 1, "stream: %s (track %d) to %s:%d\n", path, c.track, Address(c).c_str(), c.port);
  std::lock_guard<std::mutex> lock(mu_);
  streamPath_ = path;
  return 0;
}

int Pipeline::StreamingControl(const VRKBB_STREAM_CONTROL& in) {
  VRKBB_STREAM_CONTROL c = in;
  c.interface[sizeof c.interface - 1] = '\0';
  c.address[sizeof c.address - 1] = '\0';
  // This lock makes control calls take turns for their whole length, while mu_ is held only
  // briefly inside it. The order is streamMu_ first, then mu_.
  std::lock_guard<std::mutex> streamLock(streamMu_);
  const int channels = static_cast<int>(channels_.size());
  int rc = 0;
  switch (c.command) {
    case 1:
      if (c.mount == nullptr || c.mount[0] == '\0' || !TargetAllowed(c.address, c.port) || c.channel < 0 ||
          c.channel >= channels || !channels_[static_cast<size_t>(c.channel)].cfg.enable)
        return VRKBB_ERR_PARAM;
      rc = StartLiveStream(c);
      break;
    case 2:
      if (c.mount == nullptr || !TargetAllowed(c.address, c.port)) return VRKBB_ERR_PARAM;
      rc = StartFileStream(c);
      break;
    case 3: {
      // A live stream changes its camera, a recorded file its track.
      int command;
      bool running;
      {
        std::lock_guard<std::mutex> lock(mu_);
        command = stream_.command;
        running = running_ && !stopping_;
      }
      if (command == 1) {
        // For a live stream the track field carries a channel number, hence the check against the
        // channels.
        if (c.track < 0 || c.track >= channels || !channels_[static_cast<size_t>(c.track)].cfg.enable)
          return VRKBB_ERR_PARAM;
        if (liveChannel_ != c.track) {
          // The sender is told to wait for a key picture before the channel switches, because the
          // new camera's dependent pictures cannot be decoded without one.
          sender_.WaitForKey();
          liveChannel_ = c.track;
          if (running) AskKey(c.track);
        }
      } else if (command == 2) {
        if (sender_.ChangeTrack(c.track) != 0) return VRKBB_ERR_PARAM;
      } else {
        return VRKBB_ERR_STATE;
      }
      std::lock_guard<std::mutex> lock(mu_);
      if (command == 1) stream_.channel = c.track;
      else stream_.track = c.track;
      // Returning here keeps the stored command at 1 or 2. Were 3 stored, the next change would be
      // refused and StreamingGetInfo would report no stream.
      return 0;
    }
    case 4:
      StopStream();
      break;
    default:
      return VRKBB_ERR_PARAM;
  }
  if (rc != 0) return rc;
  std::lock_guard<std::mutex> lock(mu_);
  if (c.command == 1) {
    // At most 15 characters of the mount name are kept.
    streamMount_ = std::string(c.mount, strnlen(c.mount, 15));
    streamPath_.clear();
  } else if (c.command == 2) {
    streamMount_ = std::string(c.mount, strnlen(c.mount, 15));
  }
  // A stop is stored as well: with command 4 in place StreamingGetInfo reports no address, port or
  // mount.
  stream_ = c;
  // These pointers belong to the caller and may not outlive the call, so they are not kept; the
  // mount and path texts have their own strings.
  stream_.mount = nullptr;
  stream_.path = nullptr;
  stream_.playlist = nullptr;
  return 0;
}

int Pipeline::StreamingGetInfo(VRKBB_STREAM_INFO* info) {
  if (info == nullptr) return VRKBB_ERR_PARAM;
  std::lock_guard<std::mutex> lock(mu_);
  std::memset(info, 0, sizeof *info);
  const bool on = stream_.command == 1 || stream_.command == 2;
  // A file stream has no camera, so channel 0 and its picture size are reported for it, as they
  // are when nothing is streaming.
  int ch = stream_.command == 1 ? stream_.channel : 0;
  if (ch < 0 || ch >= static_cast<int>(channels_.size()) || !channels_[static_cast<size_t>(ch)].cfg.enable) ch = 0;
  std::snprintf(info->address, sizeof info->address, "%s", on ? stream_.address : "");
  info->port = on ? stream_.port : 0;
  std::snprintf(info->mount, sizeof info->mount, "%s", on ? streamMount_.c_str() : "");
  info->channel = ch;
  info->width = channels_[static_cast<size_t>(ch)].width;
  info->height = channels_[static_cast<size_t>(ch)].height;
  return 0;
}

uint64_t Pipeline::StreamSent() { return sender_.Sent(); }

}  // namespace bb::media
