// Thread "NetStreaming": queue 8000 into the pipeline's streaming control,
// and the play lists the recorded-file stream may name.
#include "record_net_stream.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ipc/ids_streamer.h"
#include "ipc/ipc.h"
#include "record_net_check.h"
#include "record_net_internal.h"
#include "records/network.h"

namespace {

// State of the one streaming thread. startMu serialises start and stop and covers thread, which is
// null while none runs; handle and post are written only in that state, and info and file are used
// by the thread alone.
struct Streaming {
  std::mutex startMu;
  std::thread* thread = nullptr;
  std::atomic<bool> run{false};
  VRKBB_HANDLE handle = nullptr;
  RECORD_NET_POST_FN post = nullptr;
  // The description the current stream's block points into: it outlives
  // the pipeline's use of the block.
  NETWORK_STREAM_INFO info{};
  char file[sizeof info.path + 1 + sizeof info.name + 1] = {0};
};

Streaming& S() {
  static Streaming* s = new Streaming;  // outlives the thread at exit
  return *s;
}

// Play lists by handle. current is a copy of one list, so freeing its handle does not take the
// entries from the stream that uses it; mu covers all the members.
struct PlayLists {
  std::mutex mu;
  std::map<uint32_t, std::vector<std::string>> lists;
  uint32_t next = 1;
  std::vector<std::string> current;  // the list of the current stream
};

PlayLists& Lists() {
  static PlayLists* p = new PlayLists;
  return *p;
}

// A play-list entry: a recording on a card, as the app may name one.
bool CardRecording(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  char full[sizeof(NETWORK_STREAM_INFO::path) + 1 + sizeof(NETWORK_STREAM_INFO::name) + 1];
  return NetCheckRecording(path.substr(0, slash).c_str(), path.c_str() + slash + 1, full, sizeof full) ==
         NET_CHECK_OK;
}

// The description in the message, as a whole record: a message of another
// size is traced and used at the record's size.
NETWORK_STREAM_INFO TakeInfo(const IPC_MESSAGE& m, const char* name) {
  if (m.length != sizeof(NETWORK_STREAM_INFO))
    NET_TRACE("bbStreamingMsgProc", "%s: IPC size mismatch! (%d != %d)\n", name, static_cast<int>(m.length),
              static_cast<int>(sizeof(NETWORK_STREAM_INFO)));
  NETWORK_STREAM_INFO s;
  std::memcpy(&s, m.data, sizeof s);
  // A text may fill its field with no zero; closing each field here keeps later "%s" prints and
  // string pointers inside it.
  s.ipaddress[sizeof s.ipaddress - 1] = '\0';
  s.interface[sizeof s.interface - 1] = '\0';
  s.mount[sizeof s.mount - 1] = '\0';
  s.path[sizeof s.path - 1] = '\0';
  s.name[sizeof s.name - 1] = '\0';
  return s;
}

// The block of a start: the texts point into the thread's own copy.
VRKBB_STREAM_CONTROL StartBlock(Streaming& st, int command) {
  VRKBB_STREAM_CONTROL c;
  std::memset(&c, 0, sizeof c);
  c.command = command;
  c.mount = st.info.mount;
  c.port = st.info.port;
  std::snprintf(c.interface, sizeof c.interface, "%s", st.info.interface);
  std::snprintf(c.address, sizeof c.address, "%s", st.info.ipaddress);
  c.audio = static_cast<uint8_t>(st.info.audio);
  // video counts from 1 and the pipeline from 0: 2 gives channel 1, while 0 or less gives 0. A
  // live start (command 1) puts it in channel, a recorded one in track.
  const int channel = st.info.video > 0 ? st.info.video - 1 : 0;
  if (command == 1) c.channel = channel;
  else c.track = channel;
  return c;
}

// The file of a recorded-file start: the first entry of a play list this
// process made, or "%s/%s" of path and name, in both cases a card
// recording. False when there is none.
bool VodFile(Streaming& st, VRKBB_STREAM_CONTROL* c) {
  if (st.info.playlist != 0) {
    PlayLists& p = Lists();
    std::lock_guard<std::mutex> lock(p.mu);
    auto it = p.lists.find(st.info.playlist);
    if (it == p.lists.end() || it->second.empty()) {
      NET_TRACE("bbStreamingMsgProc", "play list %u is not one of this process\n", st.info.playlist);
      return false;
    }
    // Copied under the lock, so RECORD_NET_VodListFree can drop the list while it plays. Entry 0
    // goes into st.file, and RECORD_NET_VodListCallback serves the entries by index.
    p.current = it->second;
    std::snprintf(st.file, sizeof st.file, "%s", p.current[0].c_str());
    c->playlist = RECORD_NET_VodListCallback;
  } else {
    int rc = NetCheckRecording(st.info.path, st.info.name, st.file, sizeof st.file);
    if (rc != NET_CHECK_OK) {
      NET_TRACE("bbStreamingMsgProc", "%s/%s: %s\n", st.info.path, st.info.name,
                rc == NET_CHECK_MISSING ? "No such file!" : "not a recording of the card");
      return false;
    }
  }
  c->path = st.file;
  return true;
}

void Post(Streaming& st, int result) {
  if (st.post) st.post(result);
}

void Handle(Streaming& st, const IPC_MESSAGE& m) {
  // With ids outside the range gone, the default case below sees only the remaining ids between
  // the two ends. It treats each as a stop, so a new id in the range needs its own case.
  if (m.id < IPC_MSG_ID_STREAMER_STARTLIVE || m.id > IPC_MSG_ID_STREAMER_CHANGEVODTRACK) {
    NET_TRACE("bbStreamingMsgProc", "Unknown IPC msg(%X) received.\n", m.id);
    return;
  }
  int rc = 0;
  switch (m.id) {
    case IPC_MSG_ID_STREAMER_STARTLIVE: {
      st.info = TakeInfo(m, "IPC_MSG_ID_STREAMER_STARTLIVE");
      VRKBB_STREAM_CONTROL c = StartBlock(st, 1);
      rc = VRKBB_StreamingControl(st.handle, &c);
      if (rc < 0) NET_TRACE("bbStreamingMsgProc", "LIVE start fail\n");
      break;
    }
    case IPC_MSG_ID_STREAMER_STARTVOD: {
      st.info = TakeInfo(m, "IPC_MSG_ID_STREAMER_STARTVOD");
      VRKBB_STREAM_CONTROL c = StartBlock(st, 2);
      rc = VodFile(st, &c) ? VRKBB_StreamingControl(st.handle, &c) : -1;
      if (rc < 0) NET_TRACE("bbStreamingMsgProc", "VOD start fail\n");
      break;
    }
    case IPC_MSG_ID_STREAMER_CHANGEVODTRACK: {
      if (m.length != sizeof(int32_t))
        NET_TRACE("bbStreamingMsgProc", "IPC_MSG_ID_STREAMER_CHANGEVODTRACK: IPC size mismatch! (%d != %d)\n",
                  static_cast<int>(m.length), static_cast<int>(sizeof(int32_t)));
      VRKBB_STREAM_CONTROL c;
      std::memset(&c, 0, sizeof c);
      c.command = 3;
      std::memcpy(&c.track, m.data, sizeof c.track);
      VRKBB_StreamingControl(st.handle, &c);
      return;  // no one waits for a track change
    }
    default: {
      VRKBB_STREAM_CONTROL c;
      std::memset(&c, 0, sizeof c);
      c.command = 4;
      rc = VRKBB_StreamingControl(st.handle, &c);
      if (rc < 0) NET_TRACE("bbStreamingMsgProc", "Streamer stop error\n");
      break;
    }
  }
  Post(st, rc < 0 ? -1 : 0);
}

// Handles one message at a time. After a negative receive it sleeps 50 ms, so a lasting error does
// not spin; run is tested again after the receive, so a message that arrives while stopping is
// dropped.
void bbStreamingMsgProc() {
  Streaming& st = S();
  while (st.run.load()) {
    IPC_MESSAGE m;
    int r = IPCMessageReceiveBlocked(&m, IPC_QUEUE_STREAMER);
    if (r < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (r == 1 && st.run.load()) Handle(st, m);
  }
}

}  // namespace

// A second start while the thread runs returns 0 and keeps the first handle and post.
int RECORD_NET_StreamStart(VRKBB_HANDLE handle, RECORD_NET_POST_FN post) {
  Streaming& st = S();
  std::lock_guard<std::mutex> lock(st.startMu);
  if (st.thread != nullptr) return 0;
  st.handle = handle;
  st.post = post;
  // run must be true before the thread starts, or its loop could end at once. If creation throws,
  // thread stays null, so a later start can try again.
  st.run = true;
  try {
    st.thread = new std::thread(bbStreamingMsgProc);
  } catch (const std::system_error&) {
    st.run = false;
    NET_TRACE("RECORD_NET_StreamStart", "bbStreamingMsgProc KSR_ThreadCreate error\n");
    return -1;
  }
  return 0;
}

int RECORD_NET_StreamStop() {
  Streaming& st = S();
  std::lock_guard<std::mutex> lock(st.startMu);
  if (st.thread == nullptr) return 0;
  st.run = false;
  // Waits for the receive or the message in hand to finish; the loop then sees run false and ends.
  // startMu is held throughout, so a new start cannot overlap the old thread.
  st.thread->join();
  delete st.thread;
  st.thread = nullptr;
  return 0;
}

// All or nothing: one null or refused path gives 0 and stores no list. The paths are copied, so
// the caller keeps its own array.
uint32_t RECORD_NET_VodListMake(const char* const* paths, int count) {
  if (paths == nullptr || count < 1) return 0;
  std::vector<std::string> list;
  for (int i = 0; i < count; i++) {
    if (paths[i] == nullptr || !CardRecording(paths[i])) return 0;
    list.emplace_back(paths[i]);
  }
  PlayLists& p = Lists();
  std::lock_guard<std::mutex> lock(p.mu);
  uint32_t h = p.next++;
  // 0 means no list, both as this function's result and in a stream description, so the counter
  // steps over it on wrapping.
  if (p.next == 0) p.next = 1;
  p.lists[h] = std::move(list);
  return h;
}

void RECORD_NET_VodListFree(uint32_t handle) {
  PlayLists& p = Lists();
  std::lock_guard<std::mutex> lock(p.mu);
  p.lists.erase(handle);
}

// entry is one copy per thread, so the returned pointer stays good after the lock is released,
// until the same thread's next call. An index outside the current list, such as 3 in a list of 3,
// gives null.
const char* RECORD_NET_VodListCallback(int index) {
  thread_local std::string entry;
  PlayLists& p = Lists();
  std::lock_guard<std::mutex> lock(p.mu);
  if (index < 0 || static_cast<size_t>(index) >= p.current.size()) return nullptr;
  entry = p.current[static_cast<size_t>(index)];
  return entry.c_str();
}
