/*
 * Plays the recorder's peer in the tests: a background thread empties queue 1000 while the test
 * thread sends commands and picks up what came back. The thread splits the incoming messages:
 * those in the network range are counted and then answered or passed on, alive messages are only
 * counted, and the rest are stored as reports. Next takes the oldest stored report, and WaitFor
 * and Drain are loops around it, so a report is handed out once. One mutex guards the stored
 * reports, both counters and the stop flag, and a condition variable wakes a waiting Next.
 */
#include "corvad_standin.h"

#include <chrono>
#include <cstring>

#include "ipc/ipc.h"
#include "ipc/ipc_ids.h"
#include "records/http_answers.h"
#include "records/network.h"

namespace standin {

void FillTestInfo(CORREX_INFO* i) {
  // Whatever is not set below stays zero, which is how the record comes to have no rear camera
  // connected and time-lapse off.
  std::memset(i, 0, sizeof *i);
  std::snprintf(i->version, sizeof i->version, "%s", "corvad");
  i->recordMode = 0;
  // The tests expect 0, 1 or 2 from the recorder, so -1 cannot be mistaken for a status it has
  // set.
  i->recordStatus = -1;
  for (int r = 0; r < 3; ++r) i->rearResolution[r] = -1;
  i->motion.frontMotionSense = 1;
  i->motion.frontMotionParam[0] = 6;
  i->motion.frontMotionParam[1] = 10;
  i->bitrate = CORREX_BITRATE{7000000, 5000000, 7000000, 5000000};
  for (int ch = 0; ch < 4; ++ch) {
    i->fps.driveCapFPS[ch] = 30;
    i->fps.parkCapFPS[ch] = 30;
    i->fps.driveEncFPS[ch] = 30;
    i->fps.parkEncFPS[ch] = 30;
    // 1 << 20 is 1,048,576 bytes; the pictures below get 64 << 10, which is 65,536.
    i->fixedSize.fixedDrv[ch] = 1 << 20;
    i->fixedSize.fixedEvt[ch] = 1 << 20;
    i->fixedSize.fixedPark[ch] = 1 << 20;
    i->fixedSize.fixedUser[ch] = 1 << 20;
    i->fixedSize.fixedJpeg[ch] = 64 << 10;
  }
  i->resolution.captureWidth[0] = 1920;
  i->resolution.captureHeight[0] = 1080;
  // Long files: a test ends an event when it wants (standin::EndEventNow)
  // or asks for short files.
  i->fileDuration[0] = 60000;  // drive, in ms
  // With 0 here an event file has no lead-in. Entries 1 and 4 are not set and stay zero as well.
  i->fileDuration[2] = 0;   // before an event
  i->fileDuration[3] = 30000;  // event
  i->fileDuration[5] = 0;   // before a park event
  i->fileDuration[6] = 30000;  // park
  i->fileDuration[7] = 0;   // before a manual recording
  i->fileDuration[8] = 30000;  // manual
  i->userDataRate = 20;
  i->fixedEnable = 1;
  CORREX_SD_RATIO& sd = i->sdRatio[0];
  // The three shares add up to 100; manual recordings and their pictures are limited by number
  // instead, ten each.
  sd.ratioDrive = 60;
  sd.ratioPark = 20;
  sd.ratioEvent = 20;
  sd.numManual = 10;
  sd.numUserJpeg = 10;
  sd.infEnable = 1;
  sd.evtEnable = 1;
  sd.parkEnable = 1;
  sd.userEnable = 1;
  sd.ujpegEnable = 1;
  i->micVolume = 100;
}

std::string Report::Text() const { return std::string(data.begin(), data.end()); }

int32_t Report::Int() const {
  int32_t v = 0;
  // A payload shorter than four bytes gives 0, not a partly filled number.
  if (data.size() >= sizeof v) std::memcpy(&v, data.data(), sizeof v);
  return v;
}

CORREX_INFO Report::Info() const {
  CORREX_INFO i;
  std::memset(&i, 0, sizeof i);
  // A short payload fills only the front of the zeroed record, and a longer one is cut to its
  // size.
  std::memcpy(&i, data.data(), data.size() < sizeof i ? data.size() : sizeof i);
  return i;
}

Corvad::Corvad() {
  FillTestInfo(&info_);
  IPCMessageInit(1, "corvad-standin");
  // The thread starts last because Run uses the queues and the members at once.
  thread_ = std::thread([this] { Run(); });
}

Corvad::~Corvad() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    run_ = false;
  }
  // The lock is released before the join: Run needs it to read run_, and holding it here would
  // leave both threads waiting for each other.
  thread_.join();
}

void Corvad::Send(uint32_t id) { SendData(id, &info_, sizeof info_); }

void Corvad::SendData(uint32_t id, const void* data, size_t length) {
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORREX, id, data, length));
}

bool Corvad::Next(Report* out, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mu_);
  // The condition is checked before any waiting, so a report already stored is returned at once;
  // false means the list was still empty at the end of the time.
  if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !reports_.empty(); })) return false;
  *out = reports_.front();
  reports_.pop_front();
  return true;
}

bool Corvad::WaitFor(uint32_t id, int timeoutMs, Report* out, std::vector<uint32_t>* skipped) {
  // The end is fixed once, so skipped reports do not extend the wait: with 1000 ms and another
  // report after 300 ms, about 700 ms remain.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    Report r;
    if (!Next(&r, left)) return false;
    if (r.id == id) {
      if (out) *out = r;
      return true;
    }
    // A skipped report is already out of the list, so without this vector the caller has no trace
    // of it.
    if (skipped) skipped->push_back(r.id);
  }
}

std::vector<uint32_t> Corvad::Drain(int ms) {
  std::vector<uint32_t> ids;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return ids;
    Report r;
    // Drain uses its full time even when reports come early, and it keeps only their ids; the
    // payloads are lost.
    if (Next(&r, left)) ids.push_back(r.id);
  }
}

int Corvad::AliveCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return alive_;
}

int Corvad::Answered() {
  std::lock_guard<std::mutex> lock(mu_);
  return answered_;
}

namespace {

template <typename T>
void Reply(uint32_t id, const T& rec) {
  // The record travels as raw bytes with its full size as length, so T must be a plain struct
  // without pointers.
  IPCMessageSend(IpcMakeMessage(IPC_QUEUE_HTTP, id, &rec, sizeof rec));
}

}  // namespace

// corvad's answers to the HTTP thread's questions (and the commands some of
// them turn into), with records of its shape.
void Corvad::Answer(const IPC_MESSAGE& m) {
  switch (m.id) {
    case IPC_MSG_ID_CORVAD_NETWORK_GET_INFORMATION: {
      NET_INFORMATION r{};
      std::snprintf(r.model, sizeof r.model, "%s", "KT-71A");
      std::snprintf(r.protocol, sizeof r.protocol, "%s", "RTP/RTSP");
      Reply(IPC_MSG_ID_CORREX_NET_INFORMATION, r);
      break;
    }
    case IPC_MSG_ID_CORVAD_NETWORK_GET_CONFIGURATION: Reply(IPC_MSG_ID_CORREX_NET_CONFIGURATION, NETDEVICE_CONFIG{}); break;
    case IPC_MSG_ID_CORVAD_NETWORK_GET_STATUS: Reply(IPC_MSG_ID_CORREX_NET_STATUS, NET_STATUS{}); break;
    case IPC_MSG_ID_CORVAD_NETWORK_LDWS_LINE_GET: Reply(IPC_MSG_ID_CORREX_NET_LDWS_LINE, NET_LDWS_LINE{}); break;
    case IPC_MSG_ID_CORVAD_NETWORK_LDWS_LINE_SET: Reply(IPC_MSG_ID_CORREX_NET_LDWS_LINE_SET_DONE, NET_READY{}); break;
    case IPC_MSG_ID_CORVAD_NETWORK_ADAS_GET: {
      NET_ADAS r{};
      r.version = 2;
      Reply(IPC_MSG_ID_CORREX_NET_ADAS, r);
      break;
    }
    case IPC_MSG_ID_CORVAD_NETWORK_ADAS_TRIGGER_GET: {
      NET_ADAS_TRIGGER r{};
      r.version = 2;
      Reply(IPC_MSG_ID_CORREX_NET_ADAS, r);
      break;
    }
    case IPC_MSG_ID_CORVAD_NETWORK_ADAS_SET:
    case IPC_MSG_ID_CORVAD_NETWORK_ADAS_TRIGGER_SET: Reply(IPC_MSG_ID_CORREX_NET_SET_DONE, NET_READY{}); break;
    // The streams go on to the recorder as corvad passes them: the
    // streaming thread answers the server's wait itself.
    case IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_START:
      IPCMessageSend(IpcMakeMessage(IPC_QUEUE_STREAMER, IPC_MSG_ID_STREAMER_STARTLIVE, m.data, m.length));
      break;
    case IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_STOP:
      IPCMessageSend(IpcMakeMessage(IPC_QUEUE_STREAMER, IPC_MSG_ID_STREAMER_STOPLIVE, nullptr, 0));
      break;
    case IPC_MSG_ID_CORVAD_NETWORK_VOD_START:
      // Starting a playback goes through the recorder's command queue, while stopping one goes
      // straight to the streamer queue.
      IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORREX, IPC_MSG_ID_CORREX_NETWORK_VOD_START, m.data, m.length));
      break;
    case IPC_MSG_ID_CORVAD_NETWORK_VOD_STOP:
      IPCMessageSend(IpcMakeMessage(IPC_QUEUE_STREAMER, IPC_MSG_ID_STREAMER_STOPVOD, nullptr, 0));
      break;
    case IPC_MSG_ID_CORVAD_NETWORK_VOD_CHANGEVTRACK:
      IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORREX, IPC_MSG_ID_CORREX_NETWORK_VOD_CHANGEVTRACK, m.data, m.length));
      break;
    // Goes out with the whole record, just like a command sent by the test, so later changes to
    // Info() affect it too.
    case IPC_MSG_ID_CORVAD_NETWORK_RECORD_START_REQUEST: Send(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START); break;
    case IPC_MSG_ID_CORVAD_NETWORK_RECORD_STOP_REQUEST: Send(IPC_MSG_ID_CORREX_ENCODING_STOP); break;
    default: break;
  }
}

void Corvad::Run() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!run_) return;
    }
    IPC_MESSAGE m;
    // Without a message the loop returns to the check of run_, which is how the thread comes to
    // notice the destructor.
    if (IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORVAD) != 1) continue;
    if (m.id >= IPC_MSG_ID_CORVAD_NETWORK_GET_INFORMATION && m.id <= IPC_MSG_ID_CORVAD_NETWORK_SIGNAL) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        // Counted before the answer goes out, so a test that holds the reply already finds it in
        // Answered().
        ++answered_;
      }
      Answer(m);
      continue;
    }
    std::lock_guard<std::mutex> lock(mu_);
    // Kept out of the reports, as an alive message between two of them would break the exact lists
    // that the tests compare.
    if (m.id == IPC_MSG_ID_CORVAD_ENCODING_ALIVE) {
      ++alive_;
      continue;
    }
    Report r;
    r.id = m.id;
    // The stated length is capped at the size of the message buffer, so the copy cannot read past
    // it.
    size_t n = m.length < IPC_MESSAGE_DATA_SIZE ? m.length : IPC_MESSAGE_DATA_SIZE;
    r.data.assign(m.data, m.data + n);
    reports_.push_back(std::move(r));
    cv_.notify_all();
  }
}

}  // namespace standin
