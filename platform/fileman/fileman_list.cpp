/*
 * Keeps the recordings of a folder in a map sorted by name, beside running totals and a set of
 * open names derived from it. A change to an entry takes its old record out of the totals and adds
 * the new one through Count, so the two stay in step. generation_ is raised when the entries or
 * their flags change, which tells NthNewestFinished to drop its saved position.
 */
#include "fileman/fileman_list.h"

namespace bb::fileman {

// A sign of +1 adds the record and -1 takes it back, so a removal must pass the same flags and
// size that were added. An unfinished recording counts as closed, with its bytes, but not as
// finished.
void RecordingList::Count(const FileRec& rec, const std::string& name, int sign) {
  if (rec.open) {
    if (sign > 0) {
      open_.insert(name);
    } else {
      open_.erase(name);
    }
    return;
  }
  if (sign > 0) {
    ++closed_;
    closedBytes_ += rec.size;
    if (!rec.unfinished) ++finished_;
  } else {
    --closed_;
    closedBytes_ -= rec.size;
    if (!rec.unfinished) --finished_;
  }
}

bool RecordingList::Insert(std::string name, const FileRec& rec) {
  // Names usually come newest last: the hint makes that insertion O(1).
  auto before = files_.size();
  auto it = files_.emplace_hint(files_.end(), std::move(name), rec);
  if (files_.size() == before) return false;
  Count(it->second, it->first, +1);
  ++generation_;
  return true;
}

RecordingList::Iter RecordingList::FindStem(const std::string& stem) const {
  auto exact = files_.find(stem);  // a name without an extension
  if (exact != files_.end()) return exact;
  // Every name "stem.<ext>" lies in ["stem.", "stem/"): '/' follows '.'.
  for (auto it = files_.lower_bound(stem + "."); it != files_.end() && it->first < stem + "/"; ++it) {
    if (it->first.rfind('.') == stem.size()) return it;
  }
  return files_.end();
}

void RecordingList::Erase(Iter it) {
  Count(it->second, it->first, -1);
  files_.erase(it);
  ++generation_;
}

void RecordingList::Set(Iter it, const FileRec& rec) {
  const FileRec& old = it->second;
  // A size change alone leaves the walk valid.
  if (old.open != rec.open || old.unfinished != rec.unfinished) ++generation_;
  // old refers into the map, so it has to leave the totals before the next line overwrites it.
  Count(old, it->first, -1);
  files_.erase(it, it)->second = rec;  // the empty erase gives a mutable iterator
  Count(rec, it->first, +1);
}

bool RecordingList::Rename(Iter it, const std::string& to) {
  if (it->first == to) return true;
  if (files_.count(to) != 0) return false;
  // Copied first because Erase destroys the entry; Erase also raises generation_ for the whole
  // rename.
  FileRec rec = it->second;
  Erase(it);
  files_.emplace(to, rec);
  Count(rec, to, +1);
  return true;
}

void RecordingList::Clear() {
  files_.clear();
  open_.clear();
  closed_ = 0;
  closedBytes_ = 0;
  finished_ = 0;
  ++generation_;
}

RecordingList::Iter RecordingList::OldestClosed() const {
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (!it->second.open) return it;  // only the open files are skipped
  }
  return files_.end();
}

RecordingList::Iter RecordingList::NewestFinished() const {
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
    if (!it->second.open && !it->second.unfinished) return std::prev(it.base());
  }
  return files_.end();
}

RecordingList::Iter RecordingList::NthNewestFinished(int cursor) {
  if (cursor < 0) return files_.end();
  Map::const_reverse_iterator it;
  int seen;
  if (walkGeneration_ == generation_ && walkCursor_ == cursor) {
    // After cursor 1 was answered, walkCursor_ is 2 and walkAt_ stands just past that entry, so a
    // call with 2 resumes there with seen at 2 instead of starting at the newest.
    it = walkAt_;
    seen = cursor;
  } else {
    it = files_.crbegin();
    seen = 0;
  }
  for (; it != files_.crend(); ++it) {
    if (it->second.open || it->second.unfinished) continue;
    if (seen++ < cursor) continue;
    walkGeneration_ = generation_;
    walkCursor_ = cursor + 1;
    walkAt_ = std::next(it);
    return std::prev(it.base());
  }
  walkGeneration_ = ~uint64_t{0};
  return files_.end();
}

}  // namespace bb::fileman
