// Status changes on the scheduler: drive, park and ready switch the base
// recording and the mode's rates; an event, a manual recording or a motion
// park opens its files (named by the call) or lengthens the ones running.
#include "media/pipeline.h"

#include <algorithm>

namespace bb::media {

// The array is indexed by the kind value itself, so the check bounds it before the lock. It takes
// mu_, so a caller must not already hold that mutex.
void Pipeline::MarkEvent(int channel, int kind, bool busy) {
  if (kind < 0 || kind > 8 || channel < 0 || channel >= VRKBB_MAX_VIDEO) return;
  std::lock_guard<std::mutex> lock(mu_);
  run_.eventBusy[channel][kind] = busy;
}

void Pipeline::SetModeRates(bool drive) {
  if (run_.driveMode == drive) return;
  run_.driveMode = drive;
  for (Channel& ch : channels_) {
    if (!ch.cfg.enable) continue;
    int cap = 0, enc = 0;
    ModeRates(ch.cfg, drive, &cap, &enc);
    // Only channels whose capture or encode rate really differs are flagged, so the others run on
    // undisturbed.
    if (cap != ch.run.captureRate || enc != ch.run.encodeRate) ch.run.reconfigure = true;
  }
}

void Pipeline::OpenEvent(int kind, const std::vector<std::string>& names, int64_t t) {
  const VRKBB_CARD_PARAM* card = CardFor(kind, nullptr);
  if (card == nullptr) return;
  const int dur = KindDurationMs(*card, kind, nullptr);
  for (Channel& ch : channels_) {
    if (!ch.cfg.enable) continue;
    const int c = ch.cfg.channel;
    const std::string& name = static_cast<size_t>(c) < names.size() ? names[static_cast<size_t>(c)] : std::string();
    bool extended = false;
    for (auto& r : ch.run.recs)
      if (!r->continuous && r->kind == kind) {
        // A further trigger moves the end later but never earlier: with a length of 10000 ms, a
        // trigger at 5 s moves an end of 12 s to 15 s.
        r->endPts = std::max(r->endPts, t + static_cast<int64_t>(dur) * 1000);
        extended = true;
      }
    // An open still waiting for its picture counts as running too, otherwise two triggers close
    // together would make two files.
    for (PendingOpen& o : run_.opens)
      if (o.channel == c && o.kind == kind && !o.timelapse) extended = true;
    if (extended) {
      // The name handed in with the call is not needed, so it goes back to the card's manager with
      // the same code 1 that a file that could not be opened gets.
      if (!name.empty()) card->done_cb(card->manager, kind, name.c_str(), c + 1, 1);
      continue;
    }
    // The call found the event already running and gave no name, but it
    // ended since: it needs one now.
    std::string path = name.empty() ? AskName(static_cast<int>(card - run_.start.card), c, kind) : name;
    if (path.empty()) {
      // Without a name no file will follow, so the busy mark is taken back here.
      MarkEvent(c, kind, false);
      continue;
    }
    // OpenPending does the opening with a later packet. It counts both the pre-event start and the
    // end from this trigger time, not from the moment of opening.
    run_.opens.push_back({c, kind, false, path, t});
  }
}

void Pipeline::ApplyStatus(int status, const std::vector<std::string>& names, int64_t t) {
  const bool parkTl = TimelapseFor(VRKBB_STATUS_PARK, nullptr) != nullptr;
  const bool driveTl = TimelapseFor(VRKBB_STATUS_DRIVE, nullptr) != nullptr;
  switch (status) {
    case VRKBB_STATUS_DRIVE:
      SetModeRates(true);
      for (Channel& ch : channels_) {
        if (!ch.cfg.enable) continue;
        // Only the park time-lapse ends here; a park event file keeps running to its own end.
        CloseChannelRecordings(ch, false, true, VRKBB_STATUS_PARK);
        // This compares with the old base, so the base is set after the loop. A repeated drive
        // status queues nothing new.
        if (run_.base != kDrive) ScheduleContinuous(ch.cfg.channel, VRKBB_STATUS_DRIVE, driveTl, t);
      }
      run_.base = kDrive;
      break;
    case VRKBB_STATUS_READY:
      for (Channel& ch : channels_)
        if (ch.cfg.enable) CloseChannelRecordings(ch, true, true, VRKBB_STATUS_DRIVE);
      for (Channel& ch : channels_)
        if (ch.cfg.enable) CloseChannelRecordings(ch, false, true, VRKBB_STATUS_PARK);
      SetModeRates(false);
      run_.base = kReady;
      break;
    case VRKBB_STATUS_PARK:
      for (Channel& ch : channels_)
        if (ch.cfg.enable) CloseChannelRecordings(ch, true, true, VRKBB_STATUS_DRIVE);
      SetModeRates(false);
      if (parkTl) {
        run_.base = kTimelapsePark;
        for (Channel& ch : channels_)
          if (ch.cfg.enable) ScheduleContinuous(ch.cfg.channel, VRKBB_STATUS_PARK, true, t);
      } else {
        // A motion park file ends by itself like an event, so the base stays ready and CloseDone
        // queues no successor.
        run_.base = kReady;
        OpenEvent(VRKBB_STATUS_PARK, names, t);
      }
      break;
    case VRKBB_STATUS_EVENT:
    case VRKBB_STATUS_MANUAL:
      OpenEvent(status, names, t);
      break;
  }
}

}  // namespace bb::media
