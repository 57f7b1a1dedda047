// An independent reader of closed recordings, for the tests: it reads the
// fields at the places the generator put them and checks them against what
// the repair must leave.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "avi_fixture.h"

namespace avifix {

struct Expect {
  std::string trailerText;      // the path text the trailer must hold
  bool repaired = true;         // the trailer carries avimend's hash placeholder and mark
  std::vector<Chunk> indexed;   // what idx1 must list, in this order
};

// Checks the closed recording at path: RIFF size, trailer, movi size, idx1
// (each entry against the chunk header it points at), the counts in the
// main and stream headers, and the cover over data left after the RIFF end.
// Returns "" when all hold, else what is wrong.
std::string Check(const std::string& path, const Layout& layout, const Expect& expect);

// Every byte that differs between before and after lies in a field the
// repair may write: the RIFF size, the rewritten header fields, the movi
// LIST header, or from the end of the kept chunks on. The file must not
// shrink. Returns "" or the first stray byte.
std::string CheckChangedOnly(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                             const Layout& layout, const std::vector<Chunk>& kept);
// The same with the end of the kept chunks given.
std::string CheckChangedOnly(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                             const Layout& layout, int64_t keptEnd);

// The chunk data of every kept chunk is the same in both.
std::string CheckDataKept(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                          const std::vector<Chunk>& kept);

// The path text of a trailer that the repair writes for a file at path:
// on the card the path itself, elsewhere "/mnt/mmc/" and the file name.
std::string RepairedTrailerText(const std::string& path);

}  // namespace avifix
