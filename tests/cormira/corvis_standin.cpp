/*
 * Builds requests for cormira, puts them on its queue and collects the reports that come back in
 * one growing list. Draining and the blocking wait both turn a received message into a timed
 * report at the end of that list. A cursor into the list marks how far waiting has got, while the
 * lookups read the list without moving it. The constructor sets up the messaging, so it comes
 * before any send or receive.
 */
#include "corvis_standin.h"

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ipc/ids_corvis.h"
#include "ipc/ipc.h"

namespace cormira_test {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Report Take(const IPC_MESSAGE& m) {
  Report r;
  r.id = m.id;
  IpcCopyPayload(m, &r.info, sizeof r.info);
  r.atMs = NowMs();
  return r;
}

}  // namespace

std::string Describe(const Report& r) {
  const CORMIRA_INFO& i = r.info;
  const char* name = IpcCorvisMsgName(r.id);
  char line[512];
  std::snprintf(line, sizeof line,
                "%u %s version %.10s type %d status %d time %d/%d speed %d channels %d (%dx%d, %dx%d) pip %d/%d "
                "error %d zoom %d,%d %d,%d %dx%d>%dx%d %dx%d",
                r.id, name != nullptr ? name : "?", i.version, i.playFileType, i.playStatus, i.playTime, i.totalTime,
                i.playSpeed, i.chNum, i.chWidth[0], i.chHeight[0], i.chWidth[1], i.chHeight[1], i.pipPos, i.pipType,
                i.errorStatus, i.zoom.zoomStep, i.zoom.pip, i.zoom.x, i.zoom.y, i.zoom.sw, i.zoom.sh, i.zoom.dw,
                i.zoom.dh, i.zoom.lw, i.zoom.lh);
  return line;
}

CORMIRA_INFO PlayRequest(const std::vector<std::string>& paths, int speed, int pipType) {
  CORMIRA_INFO r;
  std::memset(&r, 0, sizeof r);
  for (size_t i = 0; i < paths.size() && i < 4; ++i) {
    std::strncpy(r.filePath[i], paths[i].c_str(), sizeof r.filePath[i]);
  }
  const std::string& first = paths.empty() ? std::string() : paths[0];
  // The size test keeps the suffix pointer inside the string: "a.JPG" has 5 characters and gives
  // 1, while ".jpg" alone has 4 and gives 0, as does an empty list.
  r.playFileType = first.size() > 4 && ::strcasecmp(first.c_str() + first.size() - 4, ".jpg") == 0 ? 1 : 0;
  r.playSpeed = speed;
  r.pipPos = 1;
  r.pipType = pipType;
  r.zoom = CORMIRA_ZOOM{0, 2, 0, 0, 480, 320, 480, 320, 480, 320};
  return r;
}

CorvisStandin::CorvisStandin() { IPCMessageInit(0, "Corvis-standin"); }

bool CorvisStandin::Send(uint32_t id, const void* data, size_t length) {
  return IPCMessageSend(IpcMakeMessage(IPC_QUEUE_CORMIRA, id, data, length)) == 1;
}

bool CorvisStandin::Capture(const std::string& path) {
  CORMIRA_CAPTURE c;
  std::memset(&c, 0, sizeof c);
  std::memcpy(c.path, path.data(), path.size() < sizeof c.path ? path.size() : sizeof c.path);
  return Send(3024, &c, sizeof c);
}

void CorvisStandin::Drain() {
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, IPC_QUEUE_CORVIS) > 0) reports_.push_back(Take(m));
}

bool CorvisStandin::Wait(uint32_t id, int ms, Report* out) {
  const int64_t until = NowMs() + ms;
  for (;;) {
    Drain();
    for (size_t i = waited_; i < reports_.size(); ++i) {
      if (reports_[i].id != id) continue;
      // Reports passed over count as used: with 3019, 3027, 3019 in the list, waiting for 3027
      // moves the cursor to 2, so a later wait for 3019 finds the third one.
      waited_ = i + 1;
      if (out != nullptr) *out = reports_[i];
      return true;
    }
    // A timeout leaves the cursor where it was, so reports that came meanwhile can still match a
    // later wait.
    if (NowMs() > until) return false;
    IPC_MESSAGE m;
    if (IPCMessageReceiveBlocked(&m, IPC_QUEUE_CORVIS) > 0) reports_.push_back(Take(m));
  }
}

std::vector<Report> CorvisStandin::Of(uint32_t id) {
  Drain();
  std::vector<Report> out;
  for (const Report& r : reports_) {
    if (r.id == id) out.push_back(r);
  }
  return out;
}

const Report* CorvisStandin::Last() {
  Drain();
  // The pointer leads into the list, so it must not be kept once another report may have been
  // added.
  return reports_.empty() ? nullptr : &reports_.back();
}

}  // namespace cormira_test
