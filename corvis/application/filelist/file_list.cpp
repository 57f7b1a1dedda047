/*
 * Keeps sorted in-memory lists of recordings, one array per type, and builds from them the play
 * list that is shown. A name goes through FileListMakeItem into a small entry and by
 * FileListInsert into its array, oldest first; FileListMakePlayList merges the arrays a list type
 * names; FileListMakeFileNamePath turns an entry back into its path, so no names are stored. All
 * of it lives in the one global g, which FileListInit must set up first. No call takes a lock, so
 * callers must keep to one thread. Positions count from 1.
 */
#include "filelist/file_list.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "board/board.h"
#include "log/bb_log.h"
#include "mem/bb_mem.h"
#include "names/record_name.h"
#include "shell/gui_log.h"

namespace {

// What a type's names look like and where its files lie.
struct TypeInfo {
  const char* prefix;  // of the name (types 8 to 10: where a bookmark's starts)
  const char* folder;
  const char* extension;
  bool letterChannel;  // 'F' or 'R' in place of a digit
};
// Indexed by entry type. Types 4 and 5 read alike by name, and so do 1 and 6; only the folder kind
// given to FileListMakeItem tells them apart.
constexpr TypeInfo kTypes[kFileListTypes] = {
    {"INF", "INF", "avi", false},      {"EVT", "EVENT", "avi", false},    {"PRK", "PARK", "avi", false},
    {"USR", "USER", "avi", false},     {"JPG", "JPEG", "jpg", true},      {"JPG", "JPEG", "jpg", true},
    {"EVT", "EVENT", "avi", false},    {"PVT", "PEVENT", "avi", false},   {"INF", "BOOKMARK", "avi", false},
    {"INF", "BOOKMARK", "avi", false}, {"INF", "BOOKMARK", "avi", false},
};

// The arrays of each list type, in the order they are copied.
struct ListTypeInfo {
  int count;
  int types[4];
};
// Indexed by list type. Where time and channel tie, an array named earlier stays in front, as the
// merge is stable. 10 and 11 are valid but empty, and 8 and 9 read the same arrays as 1 and 3.
constexpr ListTypeInfo kListTypes[15] = {
    {4, {0, 2, 1, 3}}, {1, {0}}, {1, {1}}, {1, {2}}, {1, {3}}, {2, {4, 5}}, {1, {6}}, {1, {7}},
    {1, {0}},          {1, {2}}, {0, {}},  {0, {}},  {1, {8}}, {1, {9}},    {1, {10}},
};
// The list type an entry of each type belongs to.
constexpr int kTypeListType[kFileListTypes] = {1, 2, 3, 4, 5, 5, 6, 7, 12, 13, 14};

// Slots at or past a count hold no entry. The two pointers are either both set or both null:
// FileListInit undoes a half success.
struct Storage {
  FILELIST_ITEM* arrays = nullptr;  // kFileListTypes x kFileListTypeMax
  int counts[kFileListTypes] = {};
  int dropped[kFileListTypes] = {};
  FILELIST_ITEM* play = nullptr;
  int playCount = 0;
  int level = 0;
};
Storage g;

bool Ready() { return g.arrays != nullptr && g.play != nullptr; }
FILELIST_ITEM* Array(int type) { return g.arrays + static_cast<size_t>(type) * kFileListTypeMax; }
bool GoodType(int type) { return type >= 0 && type < kFileListTypes; }

// Oldest first, by time and then channel.
bool Earlier(const FILELIST_ITEM& a, const FILELIST_ITEM& b) {
  // Card number and type play no part, so two entries may tie and still differ; deletion needs
  // Same as well.
  const int32_t ta = a.time, tb = b.time;
  return ta < tb || (ta == tb && a.channel < b.channel);
}
// Compares the raw bytes, which works because FileListMakeItem zeroes the whole entry before
// filling it.
bool Same(const FILELIST_ITEM& a, const FILELIST_ITEM& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Newest first with channels still rising within a second: the oldest-first
// run reversed, then each second's entries put back in their order.
void NewestFirst(FILELIST_ITEM* first, FILELIST_ITEM* last) {
  // With time/channel pairs 10/1, 10/2, 15/1 the first reverse gives 15/1, 10/2, 10/1 and the loop
  // turns the two of second 10 back: 15/1, 10/1, 10/2.
  std::reverse(first, last);
  for (FILELIST_ITEM* run = first; run != last;) {
    const int32_t t = run->time;
    FILELIST_ITEM* end = run;
    while (end != last && end->time == t) ++end;
    std::reverse(run, end);
    run = end;
  }
}

void Remove(FILELIST_ITEM* items, int* count, int index) {
  // index must lie in 0 to count - 1. For the last entry the move has length 0; the slot set free
  // is zeroed.
  std::memmove(items + index, items + index + 1, sizeof *items * static_cast<size_t>(*count - index - 1));
  std::memset(&items[*count - 1], 0, sizeof *items);
  --*count;
}

const char* MyPrefix(int myType) {
  switch (myType) {
    case 0: return "INF";
    case 1:
    case 6: return "EVT";
    case 2: return "PRK";
    case 3: return "USR";
    case 4:
    case 5: return "JPG";
    case 7: return "PVT";
    default:
      FileListDebug(-1, "FileListGetMyAVIFilename. myType error:%d\n", myType);
      return "INF";
  }
}

// The type and the prefix of the names a folder kind holds, or false.
bool KindOf(int kind, int* type, const char** prefix) {
  // Folder kinds are numbered apart from entry types: kind 10 is type 4. Kinds missing from the
  // table, such as 0, 5, 8 and 9, give false.
  static constexpr struct {
    int kind, type;
    const char* prefix;
  } kKinds[] = {{1, 0, "INF"},  {2, 1, "EVT"},  {3, 2, "PRK"},  {4, 3, "USR"}, {6, 6, "EVT"}, {7, 7, "PVT"},
                {10, 4, "JPG"}, {11, 5, "JPG"}, {12, 8, "INF"}, {13, 9, "INF"}, {14, 10, "INF"}};
  for (const auto& k : kKinds) {
    if (k.kind == kind) {
      *type = k.type, *prefix = k.prefix;
      return true;
    }
  }
  return false;
}

// The seconds of a name's fields as UTC, when they come back as the same
// fields (no day 31 of a 30-day month, no second 60) and fit the entry.
bool Seconds(const bb::names::RecordName& r, int32_t* out) {
  struct tm t = {};
  t.tm_year = r.year - 1900, t.tm_mon = r.month - 1, t.tm_mday = r.day;
  t.tm_hour = r.hour, t.tm_min = r.minute, t.tm_sec = r.second;
  // time_t may be 32 bits wide (the device): compared in 64.
  const int64_t v = static_cast<int64_t>(timegm(&t));
  // The entry keeps 32-bit signed seconds, so a name outside that range is refused rather than
  // wrapped.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  const time_t seconds = static_cast<time_t>(v);
  struct tm back;
  if (gmtime_r(&seconds, &back) == nullptr) return false;
  // timegm carries overflowing fields on, so 31 April becomes 1 May; the changed month or day
  // shows that the name held no real date.
  if (back.tm_year != t.tm_year || back.tm_mon != t.tm_mon || back.tm_mday != r.day || back.tm_hour != r.hour ||
      back.tm_min != r.minute || back.tm_sec != r.second) {
    return false;
  }
  *out = static_cast<int32_t>(v);
  return true;
}

bool Position(const char* function, int n, int count) {
  // n is a position from 1 to count, so an empty list refuses every n.
  if (n >= 1 && n <= count) return true;
  FileListDebug(-1, "%s. index error:%d/%d\n", function, n, count);
  return false;
}
bool TypePosition(const char* function, int type, int n) {
  if (!Ready() || !GoodType(type)) {
    FileListDebug(-1, "%s. type:%d, index error:%d/%d\n", function, type, n, 0);
    return false;
  }
  if (n >= 1 && n <= g.counts[type]) return true;
  FileListDebug(-1, "%s. type:%d, index error:%d/%d\n", function, type, n, g.counts[type]);
  return false;
}
bool PlayPosition(const char* function, int n) { return Ready() && Position(function, n, g.playCount); }

// Removes the file at a card path: true when it is gone.
bool RemoveFile(const char* path) {
  if (std::remove(bb::board::Path(path).c_str()) == 0) {
    FileListDebug(0, "%s file delete success.\n", path);
    return true;
  }
  const int e = errno;
  FileListDebug(-1, "%s file delete error:%d(%s)\n", path, e, std::strerror(e));
  // A file that is already missing counts as removed, so its entry can still leave the lists.
  return e == ENOENT;
}

void Dump(const char* what, const FILELIST_ITEM* items, int count) {
  for (int i = 0; i < count; ++i) {
    const time_t t = items[i].time;
    struct tm tm;
    gmtime_r(&t, &tm);
    FileListDebug(4, "[FileList] %s:%d/%d, sdNum:%d, type:%d, %04d%02d%02d_%02d%02d%02d\n", what, i + 1, count,
                  items[i].sdNum, items[i].type, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
  }
}

}  // namespace

void FileListDebug(int level, const char* format, ...) {
  // Lower levels matter more: -1 and 0 pass at the default level 0, while 3 and 4 need a higher
  // one.
  if (level > g.level) return;
  va_list ap;
  va_start(ap, format);
  GuiLogLineV("[FileList] ", format, ap);
  va_end(ap);
}

void FileListInit() {
  if (Ready()) return;
  g = Storage{};
  g.level = bb::LogLevelFromEnv("FILESCAN");
  g.arrays = static_cast<FILELIST_ITEM*>(bbMemAlloc(sizeof(FILELIST_ITEM) * kFileListTypes * kFileListTypeMax));
  g.play = static_cast<FILELIST_ITEM*>(bbMemAlloc(sizeof(FILELIST_ITEM) * kFileListPlayMax));
  if (!Ready()) {
    FileListDebug(-1, "Init. no memory\n");
    // One of the two blocks may have been obtained; it is given back here and both pointers end up
    // null.
    FileListDeinit();
    return;
  }
  FileListDebug(0, "Init(item size:%d, total:%d)\n", static_cast<int>(sizeof(FILELIST_ITEM)),
                static_cast<int>(sizeof(FILELIST_ITEM) * (kFileListTypes * kFileListTypeMax + kFileListPlayMax)));
}

void FileListDeinit() {
  bbMemFree(g.arrays);
  bbMemFree(g.play);
  // With the pointers null Ready() is false, and this alone keeps the counts left in g from being
  // used.
  g.arrays = nullptr, g.play = nullptr;
  FileListDebug(0, "Deinit\n");
}

void FileListClear() {
  if (!Ready()) return;
  for (int type = 0; type < kFileListTypes; ++type) FileListClearType(type);
  std::memset(g.play, 0, sizeof(FILELIST_ITEM) * kFileListPlayMax);
  g.playCount = 0;
  FileListDebug(0, "Clear\n");
}

// Leaves the play list alone: it holds copies, which stay until it is rebuilt or cleared.
void FileListClearType(int type) {
  if (!Ready() || !GoodType(type)) return;
  std::memset(Array(type), 0, sizeof(FILELIST_ITEM) * kFileListTypeMax);
  g.counts[type] = 0;
  g.dropped[type] = 0;
}

// Checks a name part by part and returns 1 when the entry may be used. sdNum stays 0, for the
// caller to set. After a failure in the name itself item is already partly filled and must not be
// used.
int FileListMakeItem(int kind, const char* name, FILELIST_ITEM* item) {
  int type = 0;
  const char* prefix = nullptr;
  if (name == nullptr || item == nullptr || !KindOf(kind, &type, &prefix)) {
    FileListDebug(-1, "MakeItem. kind error:%d\n", kind);
    return 0;
  }
  std::memset(item, 0, sizeof *item);
  item->type = static_cast<uint8_t>(type);
  // Nothing of a type-10 bookmark's name is read.
  if (type == 10) return 1;
  bb::names::RecordName r;
  if (!bb::names::ReadRecordName(name, &r)) {
    FileListDebug(-1, "name error:%s\n", name);
    return 0;
  }
  const TypeInfo& info = kTypes[type];
  // A channel that is not exactly one character becomes a zero byte, which fails both checks
  // below.
  const char c = r.channel[1] == '\0' ? r.channel[0] : '\0';
  if (info.letterChannel) {
    if (c != 'R' && c != 'F') {
      FileListDebug(-1, "channel error:%s, channel:0x%x\n", name, static_cast<unsigned char>(r.channel[0]));
      return 0;
    }
    // Pictures keep the letter's code, recordings the number itself; F sorts before R as its code
    // is lower.
    item->channel = static_cast<uint8_t>(c);
  } else {
    const bool bookmark = type == 8 || type == 9;
    // Ordinary recordings have channels 1 and 2 only, bookmarks 1 to 9; '0' is refused for both.
    if (c < '1' || c > (bookmark ? '9' : '2')) {
      FileListDebug(-1, "channel error:%s, channel:%d\n", name, r.channel[0] - '0');
      return 0;
    }
    item->channel = static_cast<uint8_t>(c - '0');
    if (bookmark) {
      // The index in kMine equals the entry type of that prefix and is the value MyPrefix turns
      // back into text.
      static constexpr const char* kMine[] = {"INF", "EVT", "PRK", "USR"};
      const auto mine = std::find_if(std::begin(kMine), std::end(kMine),
                                     [&](const char* p) { return std::strcmp(p, r.prefix) == 0; });
      if (mine == std::end(kMine)) {
        FileListDebug(-1, "myfolder error\n");
        return 0;
      }
      item->myType = static_cast<uint8_t>(mine - std::begin(kMine));
    }
  }
  // The whole prefix and extension: "INFXYZ" is no drive recording.
  if (std::strcmp(r.prefix, prefix) != 0) {
    FileListDebug(-1, "prefix error:%s, prefix:%s\n", name, r.prefix);
    return 0;
  }
  if (std::strcmp(r.extension, info.extension) != 0) {
    FileListDebug(-1, "extension error:%s, extension:%s\n", name, r.extension);
    return 0;
  }
  int32_t seconds = 0;
  if (!Seconds(r, &seconds)) {
    FileListDebug(-1, "time error:%s\n", name);
    return 0;
  }
  item->time = seconds;
  if (g.level >= 4) {
    char made[kFileListPathSize];
    FileListMakeFileName(*item, made);
    FileListDebug(4, "MakeItem. input name:%s\n", name);
    FileListDebug(4, "MakeItem. make name:%s\n", made);
    FileListDebug(4, "MakeItem. %04d-%02d-%02d %02d:%02d:%02d, prefix:%s, channel:%s, extension:%s\n", r.year,
                  r.month, r.day, r.hour, r.minute, r.second, r.prefix, r.channel, r.extension);
  }
  return 1;
}

// Returns 1 when the entry is stored and 0 when it is refused. Nothing looks for duplicates:
// inserting the same entry twice stores it twice.
int FileListInsert(FILELIST_ITEM item) {
  if (!Ready() || !GoodType(item.type)) {
    FileListDebug(-1, "FileListInsert. type error:%d\n", item.type);
    return 0;
  }
  const int type = item.type;
  FILELIST_ITEM* a = Array(type);
  int& count = g.counts[type];
  // After every entry it does not precede: equal entries keep their order.
  int at = static_cast<int>(std::upper_bound(a, a + count, item, Earlier) - a);
  if (count >= kFileListTypeMax) {
    ++g.dropped[type];
    FileListDebug(3, "FileListInsert. item is overflow:%d\n", type);
    // Older than all that are kept: the new entry is the one to lose.
    if (at == 0) return 0;
    // The oldest gives way.
    std::memmove(a, a + 1, sizeof *a * static_cast<size_t>(at - 1));
    // at was found before the shift, so the place is one lower. In a full array of 10, 20, 30 an
    // entry 25 gives at 2; the shift drops 10 and slot 1 takes the new one: 20, 25, 30.
    a[at - 1] = item;
  } else {
    std::memmove(a + at + 1, a + at, sizeof *a * static_cast<size_t>(count - at));
    a[at] = item;
    ++count;
  }
  FileListDebug(4, "Insert. sdNum:%d, type:%d, total:%d[item type:%d, time:%lld, channel:0x%x]\n", item.sdNum, type,
                count, item.type, static_cast<long long>(item.time), item.channel);
  return 1;
}

int FileListDropped(int type) { return Ready() && GoodType(type) ? g.dropped[type] : 0; }

// out needs kFileListPathSize bytes, the limit the helpers write to. The result tells only that
// the type is known; type 10 gives an empty name and still 1.
int FileListMakeFileName(FILELIST_ITEM item, char* out) {
  if (!GoodType(item.type)) {
    FileListDebug(-1, "MakeFileName. type error:%d\n", item.type);
    return 0;
  }
  const TypeInfo& info = kTypes[item.type];
  const time_t t = item.time;
  struct tm tm;
  gmtime_r(&t, &tm);
  if (item.type == 10) {
    out[0] = '\0';
  } else if (info.letterChannel) {
    FileListGetJPGFilename(out, &tm, info.prefix, static_cast<char>(item.channel), info.extension);
  } else {
    // A type 8 or 9 bookmark keeps the prefix of the recording it came from, held in myType.
    const char* prefix = item.type == 8 || item.type == 9 ? MyPrefix(item.myType) : info.prefix;
    FileListGetAVIFilename(out, &tm, prefix, item.channel, info.extension);
  }
  return 1;
}

int FileListMakeFileNamePath(FILELIST_ITEM item, char* out) {
  if (!GoodType(item.type)) {
    FileListDebug(-1, "MakeFileNamePath. type error:%d\n", item.type);
    return 0;
  }
  char name[kFileListPathSize];
  FileListMakeFileName(item, name);
  // Card 0 lies at /mnt/mmc and any other number at /mnt/mmc1. A path cut off at the buffer's end
  // returns 0.
  const int n = std::snprintf(out, kFileListPathSize, "%s/%s/%s", item.sdNum == 0 ? "/mnt/mmc" : "/mnt/mmc1",
                              kTypes[item.type].folder, name);
  return n > 0 && static_cast<size_t>(n) < kFileListPathSize ? 1 : 0;
}

int FileListMakeTM(FILELIST_ITEM item, struct tm* tm) {
  const time_t t = item.time;
  gmtime_r(&t, tm);
  return 1;
}

int FileListCopy(int type) {
  if (!Ready() || !GoodType(type)) {
    FileListDebug(-1, "FileListCopy. type error:%d\n", type);
    return 0;
  }
  // Takes no more than the play list has room for. The result is still the full count of the
  // array, so FileListMakePlayList reads g.playCount for what was added.
  const int n = std::min(g.counts[type], kFileListPlayMax - g.playCount);
  std::memcpy(g.play + g.playCount, Array(type), sizeof(FILELIST_ITEM) * static_cast<size_t>(n));
  g.playCount += n;
  FileListDebug(3, "Copy. type:%d, total:%d, sort total:%d\n", type, g.counts[type], g.playCount);
  return g.counts[type];
}

int FileListMakePlayList(int listType, int sortOrder) {
  if (!Ready() || listType < 0 || listType > 14) {
    FileListDebug(-1, "FileListMakePlayList. type error:%d\n", listType);
    return 0;
  }
  std::memset(g.play, 0, sizeof(FILELIST_ITEM) * static_cast<size_t>(g.playCount));
  g.playCount = 0;
  // Each array is oldest first already: the arrays are merged, not sorted.
  const ListTypeInfo& l = kListTypes[listType];
  for (int i = 0; i < l.count; ++i) {
    const int start = g.playCount;
    FileListCopy(l.types[i]);
    // Both halves are sorted here: the list so far and the array just added. For list type 0 the
    // array of type 2 is merged into type 0, then 1, then 3. The first round has an empty left
    // half.
    std::inplace_merge(g.play, g.play + start, g.play + g.playCount, Earlier);
  }
  if (sortOrder == 0) NewestFirst(g.play, g.play + g.playCount);
  FileListDebug(3, "Play List. type:%d, sortType:%d, sort total:%d\n", listType, sortOrder, g.playCount);
  return g.playCount;
}

int MakePlayList(int listType, int sortType) {
  FileListDebug(3, "MakePlayList - type:%d, sortType:%d\n", listType, sortType);
  return FileListMakePlayList(listType, sortType);
}

int FileListPlayListSort(int sortOrder) {
  if (!Ready()) return 0;
  if (g.playCount < 2) {
    FileListDebug(4, "FileListPlayListSort. sortToalNum:%d\n", g.playCount);
    return g.playCount;
  }
  // Back to oldest first before anything else, as NewestFirst expects such a run; a list already
  // newest first would otherwise come out wrong.
  std::stable_sort(g.play, g.play + g.playCount, Earlier);
  if (sortOrder == 0) NewestFirst(g.play, g.play + g.playCount);
  return g.playCount;
}

// ---- the play list by position ----

int GetFileListSortTotalNum() { return Ready() ? g.playCount : 0; }

int GetFileListSortItem(int n, FILELIST_ITEM* item) {
  if (!PlayPosition("GetFileListSortItem", n)) return 0;
  *item = g.play[n - 1];
  return 1;
}

int GetFileListSortItemFileName(int n, char* out) {
  if (!PlayPosition("GetFileListSortItemFileName", n)) return 0;
  return FileListMakeFileName(g.play[n - 1], out);
}

int GetFileListSortItemFileNamePath(int n, char* out) {
  if (!PlayPosition("GetFileListSortItemFileNamePath", n)) return 0;
  return FileListMakeFileNamePath(g.play[n - 1], out);
}

int GetFileListSortItemTM(int n, struct tm* tm) {
  if (!PlayPosition("GetFileListSortItemTM", n)) return 0;
  return FileListMakeTM(g.play[n - 1], tm);
}

int GetFileListSortItemType(int n, int* type) {
  // What comes back is the list type, not the entry type: an entry of type 2 gives 3, and types 4
  // and 5 both give 5.
  if (!PlayPosition("GetFileListSortItemType", n)) return 0;
  *type = kTypeListType[g.play[n - 1].type];
  return 1;
}

int GetFileListSortItemSDNum(int n, int* sdNum) {
  if (!PlayPosition("GetFileListSortItemSDNum", n)) return 0;
  *sdNum = g.play[n - 1].sdNum;
  return 1;
}

int GetPlayListTotalNum() { return GetFileListSortTotalNum(); }

int GetPlayListFileName(int n, char* out) {
  FileListDebug(3, "GetPlayListFileName - %d\n", n);
  return GetFileListSortItemFileName(n, out);
}

int GetPlayListFilePath(int n, char* out) {
  FileListDebug(3, "GetPlayListFilePath - %d\n", n);
  return GetFileListSortItemFileNamePath(n, out);
}

int GetPlayListTM(int n, struct tm* tm) {
  FileListDebug(3, "GetPlayListTM - %d\n", n);
  return GetFileListSortItemTM(n, tm);
}

int GetPlayListType(int n, int* type) {
  FileListDebug(3, "GetPlayListType - %d\n", n);
  return GetFileListSortItemType(n, type);
}

int GetPlayListSDNum(int n, int* sdNum) {
  FileListDebug(3, "GetPlayListSDNum - %d\n", n);
  return GetFileListSortItemSDNum(n, sdNum);
}

// ---- the type arrays by position ----

int GetFileListTotalNum(int type) { return Ready() && GoodType(type) ? g.counts[type] : 0; }

int GetFileListItem(int type, int n, FILELIST_ITEM* item) {
  if (!TypePosition("GetFileListItem", type, n)) return 0;
  *item = Array(type)[n - 1];
  return 1;
}

int GetFileListItemFileName(int type, int n, char* out) {
  if (!TypePosition("GetFileListItemFileName", type, n)) return 0;
  return FileListMakeFileName(Array(type)[n - 1], out);
}

int GetFileListItemFileNamePath(int type, int n, char* out) {
  if (!TypePosition("GetFileListItemFileNamePath", type, n)) return 0;
  return FileListMakeFileNamePath(Array(type)[n - 1], out);
}

int GetListFileName(int type, int n, char* out) {
  FileListDebug(3, "GetListFileName - %d\n", n);
  return GetFileListItemFileName(type, n, out);
}

int GetListFilePath(int type, int n, char* out) {
  FileListDebug(3, "GetListFilePath - %d\n", n);
  return GetFileListItemFileNamePath(type, n, out);
}

int GetFileItemFileName(FILELIST_ITEM item, char* out) { return FileListMakeFileName(item, out); }
int GetFileItemFileNamePath(FILELIST_ITEM item, char* out) { return FileListMakeFileNamePath(item, out); }

// ---- deletion ----

int FileListDeleteItem(FILELIST_ITEM item) {
  if (!Ready() || !GoodType(item.type)) {
    FileListDebug(-1, "FileListDeleteItem. type error:%d\n", item.type);
    return 0;
  }
  const int type = item.type;
  FILELIST_ITEM* a = Array(type);
  int& count = g.counts[type];
  FileListDebug(4, "delete item type:%d, total:%d\n", type, count);
  if (g.level > 3) Dump("item before", a, count);
  // A binary search finds the first entry of the same time and channel; from there Same picks the
  // exact one, as entries from two cards can tie.
  const FILELIST_ITEM* first = std::lower_bound(a, a + count, item, Earlier);
  const FILELIST_ITEM* found = std::find_if(first, static_cast<const FILELIST_ITEM*>(a + count),
                                            [&](const FILELIST_ITEM& e) { return Same(e, item); });
  if (found == a + count) return 0;
  const int index = static_cast<int>(found - a);
  FileListDebug(0, "FileListDeleteItem. %dth, sdNum:%d, type:%d, channel:0x%x\n", index + 1, item.sdNum, type,
                item.channel);
  Remove(a, &count, index);
  if (g.level > 3) Dump("item after", a, count);
  return 1;
}

int FileListDeletePlayList(int n) {
  if (!Ready() || n < 1 || n > g.playCount) {
    FileListDebug(-1, "FileListDeletePlayList. index error:%d/%d\n", n, Ready() ? g.playCount : 0);
    return 0;
  }
  const FILELIST_ITEM item = g.play[n - 1];
  FileListDebug(3, "delete index:%d/%d, sdNum:%d, type:%d, channel:0x%x\n", n, g.playCount, item.sdNum, item.type,
                item.channel);
  if (g.level > 3) Dump("playlist before", g.play, g.playCount);
  // The result is not looked at: the play list entry goes even when the type array no longer holds
  // it.
  FileListDeleteItem(item);
  // Later positions drop by one, so a caller deleting several should go from the highest down.
  Remove(g.play, &g.playCount, n - 1);
  if (g.level > 3) Dump("playlist after", g.play, g.playCount);
  return 1;
}

int DeletePlayListFile(int n) {
  FileListDebug(3, "DeletePlayListFile - %d\n", n);
  char path[kFileListPathSize];
  if (GetPlayListFilePath(n, path) == 0) {
    FileListDebug(-1, "DeletePlayListFile. no path of %d\n", n);
    return 0;
  }
  // The file goes first: if it cannot be removed, both lists keep the entry and still match the
  // card.
  if (!RemoveFile(path)) return 0;
  return FileListDeletePlayList(n);
}

int DeletePlayListFileReturnFilename(int n, char*) { return DeletePlayListFile(n); }

int DeleteListFile(int type, int n) {
  FileListDebug(3, "DeleteListFile. type:%d, index:%d\n", type, n);
  FILELIST_ITEM item;
  // The copy is what FileListDeleteItem searches for once the file is gone. A play list built
  // earlier keeps its own copy of the entry.
  if (GetFileListItem(type, n, &item) == 0) return 0;
  char path[kFileListPathSize];
  if (GetListFilePath(type, n, path) == 0 || !RemoveFile(path)) return 0;
  return FileListDeleteItem(item);
}

int ChangeItem2MyItem(const FILELIST_ITEM* from, FILELIST_ITEM* to) {
  *to = *from;
  to->type = 8;
  // from and to must be different entries: type is overwritten first, so with a single entry this
  // would store 8. For a type 1 recording the result has type 8 and myType 1, named with EVT under
  // BOOKMARK.
  to->myType = from->type;
  return 1;
}

// ---- name helpers ----

namespace {

// Fills the fields unchecked and leaves weekday and day of year 0, unlike Seconds, which refuses
// impossible dates.
void TmOf(const bb::names::RecordName& r, struct tm* tm) {
  std::memset(tm, 0, sizeof *tm);
  tm->tm_year = r.year - 1900, tm->tm_mon = r.month - 1, tm->tm_mday = r.day;
  tm->tm_hour = r.hour, tm->tm_min = r.minute, tm->tm_sec = r.second;
}

// A name's parts with a one-character channel.
bool Parts(const char* name, struct tm* tm, char* prefix, char* channel, char* extension) {
  bb::names::RecordName r;
  if (!bb::names::ReadRecordName(name, &r) || r.channel[1] != '\0') return false;
  TmOf(r, tm);
  // Copies the whole field, so the caller's buffers must be as large as those of RecordName.
  std::memcpy(prefix, r.prefix, sizeof r.prefix);
  std::memcpy(extension, r.extension, sizeof r.extension);
  *channel = r.channel[0];
  return true;
}

// snprintf returns the length it wanted; reaching kFileListPathSize means the name was cut.
int Made(int n) { return n > 0 && static_cast<size_t>(n) < kFileListPathSize ? 1 : 0; }

}  // namespace

int FileListScanJPGFilename(const char* name, struct tm* tm, char* prefix, char* channel, char* extension) {
  return Parts(name, tm, prefix, channel, extension) ? 1 : 0;
}

int FileListScanAVIFilename(const char* name, struct tm* tm, char* prefix, int* channel, char* extension) {
  char c;
  // Accepts 0 as well, unlike FileListMakeItem. With a letter channel the result is 0, but tm,
  // prefix and extension are already filled.
  if (!Parts(name, tm, prefix, &c, extension) || c < '0' || c > '9') return 0;
  *channel = c - '0';
  return 1;
}

int FileListGetJPGFilename(char* out, const struct tm* tm, const char* prefix, char channel, const char* extension) {
  return Made(std::snprintf(out, kFileListPathSize, "%04d%02d%02d_%02d%02d%02d_%s_%c.%s", tm->tm_year + 1900,
                            tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, prefix, channel,
                            extension));
}

int FileListGetAVIFilename(char* out, const struct tm* tm, const char* prefix, int channel, const char* extension) {
  return Made(std::snprintf(out, kFileListPathSize, "%04d%02d%02d_%02d%02d%02d_%s_%01d.%s", tm->tm_year + 1900,
                            tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, prefix, channel,
                            extension));
}

int FileListGetFileName2TM(const char* name, struct tm* tm) {
  bb::names::RecordName r;
  if (!bb::names::ReadRecordName(name, &r)) return 0;
  TmOf(r, tm);
  return 1;
}

// 1 means a belongs after b. With a at 20 and b at 10, order 0 (newest first) gives -1 and any
// other order 1. Within the same second the order plays no part: a higher channel in a gives 1,
// the rest 0.
int FileListItemCompare(int order, const FILELIST_ITEM* a, const FILELIST_ITEM* b) {
  const int32_t ta = a->time, tb = b->time;
  if (ta == tb) return a->channel > b->channel ? 1 : 0;
  const int later = ta > tb ? -1 : 1;
  return order == 0 ? later : -later;
}
