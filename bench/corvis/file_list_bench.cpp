// The play list of a full card: the scan of the drive, park, manual and
// event folders (4000 recordings each) and the list of all of them in both
// orders, against the way the list was first laid out, run in the same
// process on the same folders: a pattern compiled for every name, each
// entry carried through its whole array, and the list sorted by exchanges.
// Both must give the same (time, channel) order.
//
//   file_list_bench [--files N] [--order shuffled|descending]   (4000, both)
//
// The folders lie on /dev/shm when it is there. Target: 10 times faster
// than the baseline, and under 100 ms. Exits 1 on a miss.
#include <dirent.h>
#include <regex.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "filelist/file_list.h"
#include "filelist/file_scan.h"
#include "sim/temp_board.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(const std::function<void()>& run) {
  const auto t0 = Clock::now();
  run();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Folder {
  const char* name;
  const char* prefix;
  int type;
};
constexpr Folder kFolders[] = {{"INF", "INF", 0}, {"PARK", "PRK", 2}, {"USER", "USR", 3}, {"EVENT", "EVT", 1}};

// N recordings a folder, created in the given order.
void MakeFolders(int files, bool shuffled) {
  std::mt19937 random(11);
  for (const Folder& f : kFolders) {
    const std::string folder = bb::board::Path(std::string("/mnt/mmc/") + f.name);
    ::mkdir(folder.c_str(), 0755);
    std::vector<int> minutes(static_cast<size_t>(files));
    for (int i = 0; i < files; ++i) minutes[static_cast<size_t>(i)] = files - 1 - i;
    if (shuffled) std::shuffle(minutes.begin(), minutes.end(), random);
    for (int m : minutes) {
      // Two channels a minute, and the folders' minutes interleaved.
      char name[64];
      const int t = 2 * m + f.type % 2;
      std::snprintf(name, sizeof name, "/2024%02d%02d_%02d%02d00_%s_%d.avi", 1 + t / 1440 / 28, 1 + t / 1440 % 28,
                    t / 60 % 24, t % 60, f.prefix, 1 + m % 2);
      std::ofstream{folder + name};
    }
  }
}

// ---- the first layout of the list ----

struct Baseline {
  std::vector<FILELIST_ITEM> arrays[4];
  std::vector<FILELIST_ITEM> play;

  static bool Later(const FILELIST_ITEM& a, const FILELIST_ITEM& b) {
    const int32_t ta = a.time, tb = b.time;
    return ta > tb || (ta == tb && a.channel > b.channel);
  }
  // The new entry walks the whole array, changing places with every entry
  // it comes before.
  static void Insert(std::vector<FILELIST_ITEM>* a, FILELIST_ITEM carried) {
    if (a->size() >= static_cast<size_t>(kFileListTypeMax)) return;
    for (FILELIST_ITEM& e : *a) {
      const int32_t tc = carried.time, te = e.time;
      if (tc < te || (tc == te && carried.channel < e.channel)) std::swap(carried, e);
    }
    a->push_back(carried);
  }
  void Scan(int sd) {
    for (auto& a : arrays) a.clear();
    for (size_t i = 0; i < 4; ++i) {
      const Folder& f = kFolders[i];
      DIR* dir = ::opendir(bb::board::Path(std::string(sd > 0 ? "/mnt/mmc1/" : "/mnt/mmc/") + f.name).c_str());
      if (dir == nullptr) continue;
      while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' || e->d_type == DT_DIR) continue;
        regex_t re;
        if (regcomp(&re, kRecordingPattern, REG_EXTENDED | REG_ICASE) != 0) continue;
        std::vector<regmatch_t> match(std::strlen(e->d_name) + 1);
        const bool matches = regexec(&re, e->d_name, match.size(), match.data(), 0) == 0;
        regfree(&re);
        if (!matches) continue;
        struct tm t = {};
        char prefix[8], extension[8];
        int channel = 0;
        if (std::sscanf(e->d_name, "%04d%02d%02d_%02d%02d%02d_%7[^_]_%01d.%7s", &t.tm_year, &t.tm_mon, &t.tm_mday,
                        &t.tm_hour, &t.tm_min, &t.tm_sec, prefix, &channel, extension) != 9 ||
            std::strncmp(prefix, f.prefix, 3) != 0 || (channel != 1 && channel != 2)) {
          continue;
        }
        t.tm_year -= 1900, t.tm_mon -= 1, t.tm_isdst = -1;
        FILELIST_ITEM item{};
        item.type = static_cast<uint8_t>(f.type);
        item.time = static_cast<int32_t>(mktime(&t));
        item.channel = static_cast<uint8_t>(channel);
        Insert(&arrays[i], item);
      }
      ::closedir(dir);
    }
  }
  // Drive, park, event, manual, then every pair exchanged that is out of
  // order.
  void MakeList(int order) {
    play.clear();
    for (int i : {0, 1, 3, 2}) play.insert(play.end(), arrays[i].begin(), arrays[i].end());
    for (size_t i = 0; i + 1 < play.size(); ++i) {
      for (size_t k = i + 1; k < play.size(); ++k) {
        const int32_t ti = play[i].time, tk = play[k].time;
        const bool channels = ti == tk && play[i].channel > play[k].channel;
        if ((order == 0 ? ti < tk : ti > tk) || channels) std::swap(play[i], play[k]);
      }
    }
  }
};

using Order = std::vector<std::pair<int32_t, int>>;
Order OrderOf(const std::vector<FILELIST_ITEM>& items) {
  Order o;
  for (const FILELIST_ITEM& e : items) {
    const int32_t time = e.time;  // a packed field: copied, not bound
    o.emplace_back(time, e.channel);
  }
  return o;
}
Order ListOrder() {
  std::vector<FILELIST_ITEM> items(static_cast<size_t>(GetFileListSortTotalNum()));
  for (size_t n = 0; n < items.size(); ++n) GetFileListSortItem(static_cast<int>(n) + 1, &items[n]);
  return OrderOf(items);
}

// One run: false on a miss; its figures in *summary.
bool Run(int files, bool shuffled, std::string* summary) {
  bb::sim::BoardOptions options;
  options.cardMounted = true;
  options.resources = false;
  bb::sim::TempBoard board(options);
  MakeFolders(files, shuffled);
  FileListInit();
  double ours = 1e300;
  Order newest, oldest;
  for (int i = 0; i < 3; ++i) {
    ours = std::min(ours, Ms([&] {
                      PlaySDScanInit(0);
                      MakePlayList(0, 0);
                      newest = ListOrder();
                      MakePlayList(0, 1);
                      oldest = ListOrder();
                    }));
  }
  FileListDeinit();
  Baseline base;
  Order baseNewest, baseOldest;
  const double baseline = Ms([&] {
    base.Scan(0);
    base.MakeList(0);
    baseNewest = OrderOf(base.play);
    base.MakeList(1);
    baseOldest = OrderOf(base.play);
  });
  const bool same = newest == baseNewest && oldest == baseOldest && newest.size() == 4u * static_cast<size_t>(files);
  const double ratio = baseline / ours;
  std::printf("%-10s %d x 4 files: list %.1f ms, baseline %.1f ms, ratio %.1f, same order: %s\n",
              shuffled ? "shuffled" : "descending", files, ours, baseline, ratio, same ? "yes" : "NO");
  char line[96];
  std::snprintf(line, sizeof line, "%s%s %.1f ms ratio %.1f", summary->empty() ? "" : ", ",
                shuffled ? "shuffled" : "descending", ours, ratio);
  *summary += same ? line : std::string(line) + " (order differs)";
  return same && ratio >= 10 && ours < 100;
}

}  // namespace

int main(int argc, char** argv) {
  int files = kFileListTypeMax;
  std::vector<bool> orders = {true, false};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--files") == 0) files = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--order") == 0) orders = {std::strcmp(argv[i + 1], "descending") != 0};
  }
  // The names are the recordings' own times: the same seconds either way.
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  struct stat st;
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) ::setenv("TMPDIR", "/dev/shm", 1);
  bool ok = true;
  std::string summary;
  for (bool shuffled : orders) ok = Run(files, shuffled, &summary) && ok;
  std::printf("file_list_bench: %s; target 10x the baseline and under 100 ms: %s\n", summary.c_str(),
              ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}
