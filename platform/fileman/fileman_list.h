// The recordings of one folder, kept ordered by name. A recording's name
// begins with its start time ("YYYYMMDD_HHMMSS_..."), so the name order is
// also the age order: the first entry is the oldest. Lookup by name or by
// stem, insertion, removal and renaming cost O(log n); the counts and bytes
// the room check needs are kept up to date with every change, and a walk of
// the finished recordings newest first costs O(1) a step.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace bb::fileman {

struct FileRec {
  uint64_t size = 0;
  bool open = false;        // handed out by the name service, not done yet
  bool unfinished = false;  // left unfinished and not repaired
};

class RecordingList {
 public:
  using Map = std::map<std::string, FileRec>;
  using Iter = Map::const_iterator;

  // Adds a recording; false when the name is listed already.
  bool Insert(std::string name, const FileRec& rec);
  // The recording of that name, or end().
  Iter Find(const std::string& name) const { return files_.find(name); }
  // The first recording whose name without its extension is stem, or end().
  Iter FindStem(const std::string& stem) const;
  void Erase(Iter it);
  // Replaces what is known of a recording.
  void Set(Iter it, const FileRec& rec);
  // Renames a recording; false (nothing changed) when to is listed already.
  bool Rename(Iter it, const std::string& to);
  void Clear();

  Iter begin() const { return files_.begin(); }
  Iter end() const { return files_.end(); }
  size_t Count() const { return files_.size(); }
  // Recordings not open (finished or left unfinished), and their bytes.
  size_t Closed() const { return closed_; }
  uint64_t ClosedBytes() const { return closedBytes_; }
  // Recordings finished (neither open nor unfinished).
  size_t Finished() const { return finished_; }
  // Names of the open recordings.
  const std::set<std::string>& Open() const { return open_; }
  // The oldest recording that is not open, or end().
  Iter OldestClosed() const;
  // The newest finished recording, or end().
  Iter NewestFinished() const;
  // The finished recording after the first *cursor ones, newest first;
  // end() when there is none. Consecutive calls with the cursor moved on by
  // one cost O(1) while the list does not change.
  Iter NthNewestFinished(int cursor);

 private:
  void Count(const FileRec& rec, const std::string& name, int sign);

  Map files_;
  std::set<std::string> open_;
  size_t closed_ = 0;
  uint64_t closedBytes_ = 0;
  size_t finished_ = 0;
  // Where the last walk stopped: valid while generation_ is unchanged.
  uint64_t generation_ = 0;
  uint64_t walkGeneration_ = ~uint64_t{0};
  int walkCursor_ = -1;
  Map::const_reverse_iterator walkAt_;
};

}  // namespace bb::fileman
