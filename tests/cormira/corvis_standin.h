// corvis as cormira sees it: the play requests and controls on queue 3000
// and the reports cormira sends back on queue 2000, each with the player
// status it carries. Used by the tests and, as the corvis_standin command,
// by people on a board.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "records/cormira.h"

namespace cormira_test {

struct Report {
  uint32_t id = 0;
  CORMIRA_INFO info = {};
  int64_t atMs = 0;  // when it was taken (steady clock)
};

// One line for people: the id's name and the status fields.
std::string Describe(const Report& r);

// A request as corvis's playback screen makes it; a path ending in ".jpg"
// (any case) asks for a picture.
CORMIRA_INFO PlayRequest(const std::vector<std::string>& paths, int speed = 1, int pipType = 2);

class CorvisStandin {
 public:
  // Opens the board's queues (BB_SIM_ROOT).
  CorvisStandin();

  bool Send(uint32_t id, const void* data = nullptr, size_t length = 0);
  bool SendWord(uint32_t id, int32_t value) { return Send(id, &value, sizeof value); }
  bool Play(const CORMIRA_INFO& request) { return Send(3005, &request, sizeof request); }
  bool Zoom(uint32_t id, const CORMIRA_ZOOM& zoom) { return Send(id, &zoom, sizeof zoom); }
  bool Capture(const std::string& path);

  // Takes what came on queue 2000 so far.
  void Drain();
  // Waits up to ms for report id after the ones already waited for; the
  // reports up to it count as waited for.
  bool Wait(uint32_t id, int ms, Report* out = nullptr);
  // Reports of id taken so far (all of them, waited for or not).
  std::vector<Report> Of(uint32_t id);
  const std::vector<Report>& All() const { return reports_; }
  // The newest report, or nullptr.
  const Report* Last();

 private:
  std::vector<Report> reports_;
  size_t waited_ = 0;
};

}  // namespace cormira_test
