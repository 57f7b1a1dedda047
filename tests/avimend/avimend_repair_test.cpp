// The repair: cut, preallocated, closed-but-misjudged and hostile
// recordings, checked by the oracle, by the bytes the repair may touch and
// by a second run that must find the file good and leave it as it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <set>

#include "avi_fixture.h"
#include "avi_oracle.h"
#include "avimend_support.h"

using namespace avifix;
using avitest::Board;

namespace {

// Builds a recording, damages it, runs the repair and compares the result with the list of chunks
// that should survive. The table rows supply the file and its layout; the test bodies work out the
// surviving chunks with Kept, then let Check, CheckChangedOnly and CheckDataKept return an empty
// text when all is well. The expected chunks have to be worked out from the bytes before the
// repair, since the repair rewrites the file in place. A second run on the repaired file must then
// accept it unchanged. Further tests damage the middle of a recording, repair a renamed file again
// and try short and long paths.
const std::string kRec = "/mnt/mmc/INF/20230704_093015_INF_1.tmp";

// Thirty frames give the fixed chunk numbers in the rows below, up to 40 with audio and user data,
// something to point at. Lowering the count could make at() throw in those rows.
Spec Small() {
  Spec s;
  s.frames = 30;
  s.videoMin = 200;
  s.videoMax = 900;
  s.trailerPath = "/mnt/mmc/INF/20230704_093015_INF_1.avi";
  return s;
}

// Walks back over audio and user data at the end. In a layout without video the index wraps below
// zero and at() throws, instead of the loop reading outside the vector.
size_t LastVideo(const Layout& l) {
  size_t i = l.chunks.size() - 1;
  while (!l.chunks.at(i).IsVideo()) i--;
  return i;
}

// A case writes its file and returns the layout the oracle reads by; it
// may clear fields of the layout that the repair must not write.
struct RepairCase {
  const char* name;
  // Runs before the test reads the file, so all damage done here is part of the "before" snapshot.
  // The layout it returns still describes the file as first written.
  std::function<Layout(const std::string& file)> make;
  int status;
  std::string says;
};

// The cut position is computed from the layout after writing, because offsets are not known until
// the chunks have been laid out. The layout returned still lists the chunks beyond the cut; Kept
// drops those when it sees the shortened bytes.
Layout CutAt(const std::string& f, const Spec& s, std::function<int64_t(const Layout&)> at) {
  Layout l = Write(f, s, Mode::Live);
  Resize(f, at(l));
  return l;
}

// Starts from a finished recording with index and trailer, so these rows show what the repair does
// when an old index, whole or cut, follows the last chunk.
Layout ClosedThen(const std::string& f, const Spec& s, std::function<void(const Layout&)> change) {
  Layout l = Write(f, s, Mode::Closed);
  change(l);
  return l;
}

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

// Carries no state; each row builds its recording on its own Board.
class Repair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(Repair, KeepsEveryChunkItCanAndRewritesInPlace) {
  const RepairCase& c = GetParam();
  Board board;
  const std::string file = board.File(kRec);
  Layout l = c.make(file);
  // Taken after make has done its damage. It serves both as the reference for a failed run and as
  // the input from which the expected chunks are worked out.
  const std::vector<uint8_t> before = ReadAll(file);

  avitest::Result r = avitest::RunTool({kRec});
  ASSERT_EQ(r.status, c.status) << r.out;
  EXPECT_TRUE(r.Says(c.says)) << "missing '" << c.says << "' in\n" << r.out;
  // Rows with status 1 stop here. They require the yellow line and an unchanged file, so the
  // program has to find out that it cannot repair before its first write.
  if (c.status != 0) {
    EXPECT_TRUE(r.Says("\33[33mRECOVERY FAILED\33[0m\n"));
    EXPECT_EQ(ReadAll(file), before) << "a repair that fails before writing leaves the file";
    return;
  }
  const std::vector<uint8_t> after = ReadAll(file);
  // Uses the bytes from before the run. Read from the repaired file, the expected list would
  // depend on the very output it is meant to check.
  const std::vector<Chunk> kept = Kept(l, before);
  EXPECT_EQ(Check(file, l, {RepairedTrailerText(kRec), true, kept}), "");
  // Limits what the repair may have changed to the places allowed for this layout and these
  // chunks. A row that clears a header position in its layout thereby forbids a write there.
  EXPECT_EQ(CheckChangedOnly(before, after, l, kept), "");
  EXPECT_EQ(CheckDataKept(before, after, kept), "");

  // Run without the 1, so the program would be free to repair again. Finding the same bytes
  // afterwards shows that the first repair produced a file the good-file test accepts.
  avitest::Result again = avitest::RunTool({kRec});
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_TRUE(again.Says("This is a good file\n")) << again.out;
  EXPECT_EQ(ReadAll(file), after) << "a second run changed the repaired file";
}

// Lets a row state just the settings in which it differs from Small. The function changes a copy,
// so rows do not affect each other.
Spec With(std::function<void(Spec&)> f) {
  Spec s = Small();
  f(s);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Avimend, Repair,
    ::testing::Values(
        RepairCase{"CutInLastVideoChunk",
                   [](const std::string& f) {
                     return CutAt(f, Small(), [](const Layout& l) {
                       // The chunk's header is whole but its data stops halfway, so its size field
                       // points beyond the end of the file.
                       const Chunk& v = l.chunks[LastVideo(l)];
                       return v.pos + 8 + v.size / 2;
                     });
                   },
                   0, "recovery done\n"},
        RepairCase{"CutAtChunkBoundary",
                   [](const std::string& f) { return CutAt(f, Small(), [](const Layout& l) { return l.chunks.at(20).pos; }); },
                   0, "recovery done\n"},
        RepairCase{"CutInChunkHeader",
                   [](const std::string& f) {
                     // Five of the eight header bytes remain: the id and the first byte of the
                     // size.
                     return CutAt(f, Small(), [](const Layout& l) { return l.chunks.at(20).pos + 5; });
                   },
                   0, "recovery done\n"},
        RepairCase{"CutInKeyBytesOfVideoChunk",
                   [](const std::string& f) {
                     // Past the 8-byte header just two bytes of data remain, fewer than a start
                     // code needs, so the frame type cannot be read from the chunk.
                     return CutAt(f, Small(), [](const Layout& l) { return l.chunks[LastVideo(l)].pos + 10; });
                   },
                   0, "recovery done\n"},
        RepairCase{"CutInHeaderList",
                   [](const std::string& f) { return CutAt(f, Small(), [](const Layout& l) { return l.avihPos + 100; }); },
                   1, "invalid movi parsing data\n"},
        RepairCase{"CutJustAfterMovi",
                   [](const std::string& f) { return CutAt(f, Small(), [](const Layout& l) { return l.moviPos + 12; }); },
                   1, "invalid movi parsing data\n"},
        RepairCase{"ClosedCutInIndex",
                   [](const std::string& f) {
                     // The 40 bytes after the index header are two and a half entries of 16 bytes,
                     // so the old index breaks off inside an entry. The chunks before it are whole
                     // and have to be kept.
                     return ClosedThen(f, Small(), [&](const Layout& l) { Resize(f, l.idx1Pos + 8 + 40); });
                   },
                   0, "recovery done\n"},
        RepairCase{"ClosedCutInIndexHeader",
                   [](const std::string& f) {
                     return ClosedThen(f, Small(), [&](const Layout& l) { Resize(f, l.idx1Pos + 6); });
                   },
                   0, "recovery done\n"},
        RepairCase{"ClosedCutInTrailer",
                   [](const std::string& f) {
                     // Leaves the trailer's 8-byte header and 12 bytes of its text, while the
                     // index before it is complete.
                     return ClosedThen(f, Small(), [&](const Layout& l) { Resize(f, l.trailerPos + 20); });
                   },
                   0, "recovery done\n"},
        RepairCase{"ClosedButNamingAnotherRecording",
                   [](const std::string& f) {
                     // Nothing in this file is damaged. It is judged bad because its trailer names
                     // a path in another folder, and the repair must then not lose chunks from an
                     // intact recording.
                     return Write(f, With([](Spec& s) { s.trailerPath = "/mnt/mmc/EVT/20230704_093015_EVT_1.avi"; }),
                                  Mode::Closed);
                   },
                   0, "recovery done\n"},
        RepairCase{"PreallocatedZeroTail",
                   [](const std::string& f) {
                     Layout l = Write(f, Small(), Mode::Live);
                     int64_t cut = l.chunks.at(30).pos + 40;
                     Resize(f, cut);
                     // Shrinking to the cut and growing again replaces the real data with 65536
                     // zero bytes, as in a file whose space was reserved in advance. The end of
                     // the file then says nothing about where the recording stopped.
                     Resize(f, cut + 64 * 1024);
                     return l;
                   },
                   0, "recovery done\n"},
        RepairCase{"PreallocatedShortTailLeftUncovered",
                   [](const std::string& f) {
                     // The new idx1 and trailer end 100 bytes before the end of the file.
                     Layout l = Write(f, Small(), Mode::Live);
                     Resize(f, l.chunks.at(30).pos + 40);
                     // Worked out while the file is still cut, since its new length depends on
                     // where the last kept chunk ends and on how many there are.
                     std::vector<Chunk> kept = Kept(l, ReadAll(f));
                     // The new index needs 8 bytes plus 16 for each chunk, and the trailer 328.
                     // With 30 chunks kept that is 8 + 480 + 328 = 816 bytes, so the file ends 916
                     // bytes after the last chunk and 100 old bytes lie beyond the new trailer.
                     Resize(f, kept.back().End() + 8 + 16 * int64_t(kept.size()) + 328 + 100);
                     return l;
                   },
                   0, "recovery done\n"},
        RepairCase{"OddSizesWithPadBytes",
                   [](const std::string& f) {
                     // Chunks of odd size are followed by a pad byte that the size field does not
                     // count, so a walk that ignores it would look for the next header one byte
                     // too early. The cut leaves three bytes of the last chunk's id.
                     return CutAt(f, With([](Spec& s) { s.oddSizes = true; }),
                                  [](const Layout& l) { return l.chunks.back().pos + 3; });
                   },
                   0, "recovery done\n"},
        RepairCase{"VideoChunksShorterThanAStartCode",
                   [](const std::string& f) {
                     // With one to six bytes of data, many frames are too short to tell a key
                     // frame from. Looking for the start code must not run on into the next
                     // chunk's header.
                     return CutAt(f, With([](Spec& s) { s.videoMin = 1, s.videoMax = 6; }),
                                  [](const Layout& l) { return l.chunks.at(40).pos + 9; });
                   },
                   0, "recovery done\n"},
        RepairCase{"JunkAndInfoListsSkipped",
                   [](const std::string& f) {
                     return CutAt(f, With([](Spec& s) { s.hdrlJunk = s.infoList = s.topJunk = true; }),
                                  [](const Layout& l) { return l.chunks.at(30).pos + 9; });
                   },
                   0, "recovery done\n"},
        RepairCase{"ThreeVideoStreams",
                   [](const std::string& f) {
                     return CutAt(f, With([](Spec& s) { s.videoHeaders = 3; }),
                                  [](const Layout& l) { return l.chunks.at(40).pos + 20; });
                   },
                   0, "recovery done\n"},
        RepairCase{"H265KeyFrames",
                   [](const std::string& f) {
                     return CutAt(f, With([](Spec& s) { s.codec = Codec::H265; }),
                                  [](const Layout& l) { return l.chunks.at(30).pos + 20; });
                   },
                   0, "recovery done\n"},
        RepairCase{"VideoOnly",
                   [](const std::string& f) {
                     return CutAt(f, With([](Spec& s) { s.audio = s.userData = false; }),
                                  [](const Layout& l) { return l.chunks.at(8).pos + 20; });
                   },
                   0, "recovery done\n"},
        RepairCase{"TwoVideoHeadersButNoSecondStream",
                   [](const std::string& f) {
                     // The headers announce two video streams but chunks exist for one. Streams
                     // are counted from 0, so the message names ch[1], and the file has to stay as
                     // it was.
                     return Write(f, With([](Spec& s) { s.videoHeaders = 2, s.videoStreams = 1; }), Mode::Live);
                   },
                   1, "ch[1] has no video!\n"},
        RepairCase{"NoVideoChunk",
                   [](const std::string& f) {
                     return Write(f, With([](Spec& s) { s.videoHeaders = 1, s.videoStreams = 0; }), Mode::Live);
                   },
                   1, "invalid movi parsing data\n"},
        // Hostile files: nothing may be written out of place.
        RepairCase{"ElevenVideoHeaders",
                   [](const std::string& f) {
                     // Eleven headers are one more than the ten streams the program handles. The
                     // ten streams that have chunks must still be repaired.
                     Layout l = Write(f, With([](Spec& s) { s.videoHeaders = 11, s.videoStreams = 10, s.frames = 4;
                                                s.audio = s.userData = false; }),
                                      Mode::Live);
                     l.vidsStrh.resize(10);  // the eleventh is left as it is
                     return l;
                   },
                   0, "more than 10 video streams, ignored"},
        RepairCase{"ElevenVideoHeadersOnlyOneStream",
                   [](const std::string& f) {
                     // Here the missing stream stops the repair, unlike the row above, where the
                     // ten accepted headers all have chunks.
                     return Write(f, With([](Spec& s) { s.videoHeaders = 11, s.videoStreams = 1; }), Mode::Live);
                   },
                   1, "ch[1] has no video!\n"},
        RepairCase{"SecondTextHeaderLeftAlone",
                   [](const std::string& f) { return Write(f, With([](Spec& s) { s.textHeaders = 2; }), Mode::Live); },
                   0, "second text stream, ignored"},
        RepairCase{"HugePaletteCount",
                   [](const std::string& f) {
                     Layout l = Write(f, Small(), Mode::Live);
                     // Sets all 32 bits of the field. The repair must come out the same as with an
                     // ordinary value, so this number must not be relied on to find or size
                     // anything.
                     PatchU32(f, l.vidsStrf[0] + 36, 0xFFFFFFFF);
                     return l;
                   },
                   0, "recovery done\n"},
        RepairCase{"FirstHeaderChunkNotMainHeader",
                   [](const std::string& f) {
                     Layout l = Write(f, Small(), Mode::Live);
                     // The position points at the header's data, so its id lies 8 bytes before and
                     // its size 4 bytes before.
                     Patch(f, l.avihPos - 8, "XXXX");
                     l.avihPos = 0;  // must not be written
                     return l;
                   },
                   0, "no main header at the start of the header list"},
        RepairCase{"MainHeaderTooSmall",
                   [](const std::string& f) {
                     Layout l = Write(f, Small(), Mode::Live);
                     // Claims 20 bytes where a main header holds 56. The repair must not fill in
                     // fields beyond the claimed end, which would fall on whatever follows.
                     PatchU32(f, l.avihPos - 4, 20);
                     l.avihPos = 0;
                     // The stream lists are read from the end the header claims.
                     l.vidsStrh.clear();
                     // Because the walk goes on from the wrong place, none of the stream headers
                     // is found, so the layout may not expect any of them to be updated.
                     l.audsStrh.clear();
                     l.txtsStrh.clear();
                     return l;
                   },
                   0, "no main header at the start of the header list"},
        RepairCase{"StreamHeaderTooSmall",
                   [](const std::string& f) {
                     Layout l = Write(f, Small(), Mode::Live);
                     // The size field sits 4 bytes before the header's data. A stream header
                     // normally has 56 bytes; with 30 claimed, the program reports that number and
                     // leaves the header alone.
                     PatchU32(f, l.vidsStrh[0] - 4, 30);
                     l.vidsStrh.clear();
                     return l;
                   },
                   0, "stream header too small (30), ignored"},
        RepairCase{"StreamListEndsBeforeItsHeader",
                   [](const std::string& f) {
                     // The last list of the header list claims only 20 bytes of its strh.
                     Layout l = Write(f, With([](Spec& s) { s.audio = s.userData = false; }), Mode::Live);
                     // Counting back from the stream header's data, its own id and size take 8
                     // bytes, the list type 4 and the list size another 4, which gives 16. The new
                     // size of 32 covers the type, the header's 8 bytes and 20 bytes of data. The
                     // header itself still claims 56, which is the number in the expected message.
                     PatchU32(f, l.vidsStrh[0] - 16, 4 + 8 + 20);
                     l.vidsStrh.clear();
                     return l;
                   },
                   0, "stream header too small (56), ignored"},
        RepairCase{"NegativeTopLevelSize",
                   [](const std::string& f) {
                     Layout l = Write(f, Small(), Mode::Live);
                     // As a signed 32-bit number this size is negative. Added to a position it
                     // would move the walk backwards, so the program has to stop with an error
                     // before writing.
                     PatchU32(f, l.hdrlPos + 4, 0x80000000);
                     return l;
                   },
                   1, "[parse_riff:"},
        RepairCase{"UnknownTopLevelChunkOfSizeZero",
                   [](const std::string& f) {
                     Layout l = Write(f, With([](Spec& s) { s.topJunk = true; }), Mode::Live);
                     // Replaces the id and size of the chunk that starts 108 bytes before the movi
                     // list. The length 8 is given so that the four zero bytes of the size are
                     // part of the string; without it the string would end after abcd.
                     Patch(f, l.moviPos - 108, std::string("abcd\0\0\0\0", 8));
                     return l;
                   },
                   1, "invalid movi parsing data\n"}),
    [](const ::testing::TestParamInfo<RepairCase>& i) { return std::string(i.param.name); });

// Damage in the middle of a recording: the walk skips the damaged span and
// indexes the chunks after it. Only the chunks the damage reached are lost:
// those whose header it hit, and the one before a header that no longer
// names a chunk (nothing then shows that it ended whole).
struct DamageCase {
  // Becomes the test's name through the generator at the end of the table, so it has to be unique
  // there and consist of letters, digits or underscores.
  const char* name;
  // Damages the recording at chunk k (a video chunk in its middle) and
  // returns the chunks it loses, by their place in the layout.
  std::function<std::set<size_t>(const std::string& file, const Layout& l, size_t k)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Bytes written over the file from the middle of chunk k's data on, past
// its end (k is a video chunk); the chunks that share a byte with them are
// lost.
std::set<size_t> Block(const std::string& f, const Layout& l, size_t k, const std::string& bytes) {
  // Starts halfway into the data, so chunk k keeps an intact header. For a chunk at 10000 with 600
  // bytes of data this is 10308, and a block of 4096 bytes reaches up to, but not including,
  // 14404.
  const int64_t at = l.chunks.at(k).pos + 8 + l.chunks.at(k).size / 2;
  Patch(f, at, bytes);
  std::set<size_t> lost;
  // Both ends are compared as half-open ranges. In the example above, a chunk that starts exactly
  // at 14404 shares no byte with the block and is not counted as lost, while one starting at 14403
  // is.
  for (size_t i = 0; i < l.chunks.size(); i++)
    if (l.chunks[i].pos < at + int64_t(bytes.size()) && l.chunks[i].End() > at) lost.insert(i);
  return lost;
}

// The generator has a fixed seed, so a failing case can be repeated with the same bytes. Each call
// gives 32 bits, of which the cast keeps the lowest eight.
std::string Foreign(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string b(n, '\0');
  for (char& c : b) c = static_cast<char>(rng());
  return b;
}

// Adds nothing to the base class; the shared work is in the test body, and the rows differ in the
// damage alone.
class MidFileDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(MidFileDamage, LosesOnlyTheChunksItReached) {
  Board board;
  const std::string file = board.File(kRec);
  const Layout l = Write(file, Small(), Mode::Live);
  // Has to be read before the damage is done. It lists what an undamaged recording of this kind
  // would keep, from which the lost chunks are then taken away.
  const std::vector<Chunk> whole = Kept(l, ReadAll(file));
  // Starting in the middle leaves good chunks on both sides, so a repair that gave up at the
  // damage would be noticed by the chunks missing after it.
  size_t k = l.chunks.size() / 2;
  while (!l.chunks.at(k).IsVideo()) k++;
  const std::set<size_t> lost = GetParam().damage(file, l, k);
  std::vector<Chunk> kept;
  // The loop variable is a reference into whole, so its address minus the start of the vector is
  // its index. This matches the numbers in lost because whole holds the first chunks of the layout
  // in the same order. Taking a copy of each element here would make the subtraction meaningless.
  for (const Chunk& c : whole)
    if (!lost.count(size_t(&c - whole.data()))) kept.push_back(c);
  // Makes sure the damage cost at least one chunk. Otherwise a row whose patch missed its target
  // would pass without testing anything.
  ASSERT_LT(kept.size(), whole.size());
  const std::vector<uint8_t> before = ReadAll(file);

  avitest::Result r = avitest::RunTool({kRec});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<uint8_t> after = ReadAll(file);
  EXPECT_EQ(Check(file, l, {RepairedTrailerText(kRec), true, kept}), "") << r.out;
  EXPECT_EQ(CheckChangedOnly(before, after, l, kept), "");
  EXPECT_EQ(CheckDataKept(before, after, kept), "");
  // The repaired file has to be accepted even though the damaged bytes are still inside it,
  // between chunks that the new index lists.
  avitest::Result again = avitest::RunTool({kRec});
  EXPECT_TRUE(again.Says("This is a good file\n")) << again.out;
  EXPECT_EQ(ReadAll(file), after);
}

INSTANTIATE_TEST_SUITE_P(
    Avimend, MidFileDamage,
    ::testing::Values(
        DamageCase{"ZeroedBlock",
                   [](const std::string& f, const Layout& l, size_t k) { return Block(f, l, k, std::string(4096, '\0')); }},
        DamageCase{"BlockOfForeignBytes",
                   [](const std::string& f, const Layout& l, size_t k) { return Block(f, l, k, Foreign(4096, 7)); }},
        DamageCase{"TwoDamagedBlocks",
                   [](const std::string& f, const Layout& l, size_t k) {
                     // Starts the search at chunk 3, so some chunks lie before the first block.
                     // Those between the two blocks must be found as well, which means the walk
                     // has to resume more than once.
                     size_t early = 3;
                     while (!l.chunks.at(early).IsVideo()) early++;
                     std::set<size_t> lost = Block(f, l, early, std::string(2000, '\0'));
                     // Adds the losses of the second block to those of the first; using a set
                     // means a chunk hit by both is counted once.
                     for (size_t i : Block(f, l, k, Foreign(3000, 8))) lost.insert(i);
                     return lost;
                   }},
        DamageCase{"HugeSizeField",
                   [](const std::string& f, const Layout& l, size_t k) {
                     // The id stays valid and only the size is absurd. The chunk before still ends
                     // at a proper header and is kept, and the walk must search for the next chunk
                     // instead of following the size.
                     PatchU32(f, l.chunks[k].pos + 4, 0xFFFFFFF0);
                     return std::set<size_t>{k};
                   }},
        DamageCase{"SizeJustOverFiveMiB",
                   [](const std::string& f, const Layout& l, size_t k) {
                     // 0x500001 is 5 MiB plus one byte, just above the limit named in the row.
                     PatchU32(f, l.chunks[k].pos + 4, 0x500001);
                     return std::set<size_t>{k};
                   }},
        DamageCase{"SizeZero",
                   [](const std::string& f, const Layout& l, size_t k) {
                     // A size of zero puts the next header right where this chunk's data begins,
                     // and no header is found there.
                     PatchU32(f, l.chunks[k].pos + 4, 0);
                     return std::set<size_t>{k};
                   }},
        DamageCase{"SizeReachingIntoTheNextChunk",
                   [](const std::string& f, const Layout& l, size_t k) {
                     // The claimed end lies 100 bytes further on than the real one. The next chunk
                     // is undamaged and has to be found by searching, although chunk k claims some
                     // of its bytes.
                     PatchU32(f, l.chunks[k].pos + 4, l.chunks[k].size + 100);
                     return std::set<size_t>{k};
                   }},
        DamageCase{"SizeReachingPastTheEnd",
                   [](const std::string& f, const Layout& l, size_t k) {
                     PatchU32(f, l.chunks[k].pos + 4, l.chunks[k].size + 0x100000);
                     return std::set<size_t>{k};
                   }},
        DamageCase{"StrayJunk",
                   [](const std::string& f, const Layout& l, size_t k) {
                     // JUNK is still a known id, so the chunk before is seen to end at a header
                     // and is kept. Just the renamed chunk is lost, unlike the two rows that
                     // follow.
                     Patch(f, l.chunks[k].pos, "JUNK");
                     return std::set<size_t>{k};
                   }},
        DamageCase{"StreamNumberNotADigit",
                   [](const std::string& f, const Layout& l, size_t k) {
                     // Changes the first two characters of the id, for example 00dc into 0adc,
                     // which no longer names a chunk. The chunk before is lost too, because
                     // nothing valid follows it to show that it is complete.
                     Patch(f, l.chunks[k].pos, "0a");
                     return std::set<size_t>{k - 1, k};
                   }},
        DamageCase{"StreamNumberTen",
                   [](const std::string& f, const Layout& l, size_t k) {
                     // Both characters are digits, but streams are numbered 0 to 9, so an id such
                     // as 10dc is treated like the one above and costs two chunks as well.
                     Patch(f, l.chunks[k].pos, "10");
                     return std::set<size_t>{k - 1, k};
                   }},
        DamageCase{"FirstChunkHeaderZeroed",
                   [](const std::string& f, const Layout& l, size_t) {
                     // Clears the id and size of the very first chunk. There is no chunk before it
                     // to lose, and the walk has to find its first header by searching.
                     Patch(f, l.chunks[0].pos, std::string(8, '\0'));
                     return std::set<size_t>{0};
                   }},
        // Nothing to resume at: the repair keeps what comes before.
        DamageCase{"DamageToTheEnd",
                   [](const std::string& f, const Layout& l, size_t k) {
                     const Chunk& c = l.chunks[k];
                     // The length is the distance from the middle of chunk k's data to the end of
                     // the file, which is where Block starts writing. The patch therefore ends
                     // exactly at the end and does not make the file longer.
                     return Block(f, l, k, Foreign(size_t(FileSize(f) - (c.pos + 8 + c.size / 2)), 9));
                   }}),
    [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

// A repaired recording moved to another name is judged bad and repaired
// again: it must keep every chunk, since its last chunk is followed by the
// index written by the first repair.
TEST(AvimendRepairAgain, KeepsEveryChunkOfARepairedFile) {
  Board board;
  const std::string file = board.File(kRec);
  Layout l = CutAt(file, Small(), [](const Layout& x) { return x.chunks.at(40).pos + 30; });
  // Worked out from the cut file before the first repair. The same list is expected after the
  // second, so a chunk dropped by either run shows up.
  const std::vector<Chunk> kept = Kept(l, ReadAll(file));
  ASSERT_EQ(avitest::RunTool({kRec}).status, 0);

  // Both folder and name differ from the path in the trailer, which is what gets the file judged
  // bad on the second run.
  const std::string moved = "/mnt/mmc/EVT/crash.tmp";
  ASSERT_EQ(rename(file.c_str(), board.File(moved).c_str()), 0);
  avitest::Result r = avitest::RunTool({moved});
  ASSERT_EQ(r.status, 0) << r.out;
  // Makes sure that the second run did repair. Had it accepted the file as good, the check of the
  // chunks would have said nothing about a repeated repair.
  ASSERT_TRUE(r.Says("recovery done\n"));
  EXPECT_EQ(Check(board.File(moved), l, {moved, true, kept}), "");
}

// Paths of every length give a trailer that passes the test afterwards.
TEST(AvimendRepairPaths, TrailerPassesTheTestForShortAndLongPaths) {
  // This path has 276 characters and the next one 260, both more than the 255 the trailer text may
  // have. Their single parts stay within the usual limit of 255 for a file name: the long name has
  // 254.
  const std::string deep = "/mnt/mmc/" + std::string(120, 'd') + "/" + std::string(120, 'e') + "/20230704_093015_INF_1.tmp";
  const std::string longName = "/home/" + std::string(250, 'n') + ".tmp";
  const std::vector<std::string> paths = {"ab", "x", "a.avi", "/x.avi", "/home/ab", "/home/user/crash.avi",
                                          "/mnt/mmc/x.tmp", deep, longName};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Board board;
    // Some paths in the list, such as ab and a.avi, are relative and are found only from the
    // board's root.
    ASSERT_EQ(chdir(board.root().c_str()), 0);
    const std::string file = board.File(path);
    CutAt(file, Small(), [](const Layout& l) { return l.chunks.at(20).pos + 30; });
    avitest::Result r = avitest::RunTool({path});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<uint8_t> repaired = ReadAll(file);
    // The RIFF size leaves out its own first 8 bytes, so adding 8 gives the end of the recording,
    // and the trailer takes the 328 bytes before it. A size of 10320 puts the end at 10328 and the
    // trailer at 10000.
    const int64_t trailer = U32(repaired, 4) + 8 - 328;
    // Skips the trailer's id and size. The string is built up to the first zero byte, so this also
    // depends on the repair having ended the text.
    std::string text(reinterpret_cast<const char*>(&repaired[trailer + 8]));
    EXPECT_EQ(text, RepairedTrailerText(path));
    EXPECT_LE(text.size(), 255u);

    avitest::Result again = avitest::RunTool({path, "1"});
    EXPECT_EQ(again.status, 0) << again.out;
    // The recorder gives the file its final name after the repair.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".tmp") == 0) {
      // Turns /mnt/mmc/x.tmp into /mnt/mmc/x.avi, for example. The trailer is not written again
      // after the rename, so the text from the repair has to be accepted under both names.
      std::string final = path.substr(0, path.size() - 4) + ".avi";
      ASSERT_EQ(rename(file.c_str(), board.File(final).c_str()), 0);
      EXPECT_EQ(avitest::RunTool({final, "1"}).status, 0);
    }
    // The next pass makes a new board with its own root, so the old one must not stay the working
    // directory.
    ASSERT_EQ(chdir("/"), 0);
  }
}

}  // namespace
