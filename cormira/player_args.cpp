/*
 * Turns the command line into the first play request. PlayerParseArgs writes the defaults into the
 * record and then lets getopt walk the options, so an option overwrites the default or an earlier
 * value. Numbers are limited to the range of int here; whether a speed or a layout is usable is
 * decided later, in PlayerPlay. File lists are split into the path slots, and the first name sets
 * the file type.
 */
#include "player_args.h"

#include <getopt.h>
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Text that does not begin with a number gives 0 and trailing characters are ignored, so 12abc
// gives 12. A value beyond int stops at the nearest limit: 3000000000 gives INT_MAX.
int Number(const char* text) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (errno == ERANGE || v > INT_MAX) return v < 0 ? INT_MIN : INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

bool IsJpg(const std::string& path) {
  size_t dot = path.rfind('.');
  return dot != std::string::npos && ::strcasecmp(path.c_str() + dot + 1, "jpg") == 0;
}

// Splits the list at commas and takes up to four items. An empty item uses no slot, so
// a.mp4,,b.mp4 fills slots 0 and 1.
void Files(const char* list, CORMIRA_INFO* r, bool* haveFile) {
  std::string s(list);
  int slot = 0;
  size_t pos = 0;
  while (slot < 4 && pos <= s.size()) {
    size_t comma = s.find(',', pos);
    if (comma == std::string::npos) comma = s.size();
    std::string item = s.substr(pos, comma - pos);
    pos = comma + 1;
    if (item.empty()) continue;
    char* to = r->filePath[slot];
    // Adds no terminator; a shorter item ends properly because PlayerParseArgs cleared the record
    // beforehand.
    std::memcpy(to, item.data(), item.size() < sizeof r->filePath[slot] ? item.size() : sizeof r->filePath[slot]);
    // The first item decides the type for the whole list.
    if (slot == 0 && IsJpg(item)) r->playFileType = 1;
    std::printf("player filepath - %s, type:%d\n", item.c_str(), r->playFileType);
    *haveFile = true;
    ++slot;
  }
}

}  // namespace

void PlayerPrintUsage() {
  std::printf("----------------------------------------\n");
  std::printf("Usage: ./cormira [OPTION] [FILE]\n");
  std::printf("----------------------------------------\n");
  std::printf("-h                   : help\n");
  std::printf("-f [FILE]            : play file path\n");
  std::printf("-s [%d(REW)~%d(FF)]  : play Speed\n", -4, 4);
  std::printf("-z [%d(1X)~%d(4X)]   : zoom Step\n", 0, 2);
  std::printf("-x [0~width]         : zoom offset x\n");
  std::printf("-y [0-height]        : zoom offset y\n");
  std::printf("-w [width]           : zoom source width\n");
  std::printf("-h [height]          : zoom source height\n");
  std::printf("-d [width]           : zoom dest width\n");
  std::printf("-e [height]          : zoom dest height\n");
  std::printf("-c [2,3]             : play channel. 2 - front, 3 - rear\n");
  std::fflush(stdout);
}

PlayerArgsResult PlayerParseArgs(int argc, char** argv, CORMIRA_INFO* r, bool* haveFile) {
  std::memset(r, 0, sizeof *r);
  *haveFile = false;
  r->playSpeed = 1;
  r->pipType = 2;
  r->pipPos = 1;
  r->zoom = CORMIRA_ZOOM{0, 2, 0, 0, 480, 320, 480, 320, 480, 320};
  // optind restarts the scan at the first argument; opterr 0 keeps getopt from printing its own
  // message about an unknown option.
  optind = 1;
  opterr = 0;
  int c;
  while ((c = ::getopt(argc, argv, "Hf:s:z:x:y:w:h:d:e:c:t:")) != -1) {
    switch (c) {
      case 'H':
        // Ends the parse at once and leaves later options unread.
        return kPlayerArgsUsage;
      case 'f':
        Files(optarg, r, haveFile);
        break;
      case 's':
        r->playSpeed = Number(optarg);
        std::printf("player playSpeed - %d\n", r->playSpeed);
        break;
      case 'z':
        r->zoom.zoomStep = Number(optarg);
        std::printf("player zoom Step - %d\n", r->zoom.zoomStep);
        break;
      case 'x':
        r->zoom.x = Number(optarg);
        std::printf("player zoom OffsetX - %d\n", r->zoom.x);
        break;
      case 'y':
        r->zoom.y = Number(optarg);
        std::printf("player zoom OffsetY - %d\n", r->zoom.y);
        break;
      case 'w':
        r->zoom.sw = Number(optarg);
        std::printf("player zoom srcwidth - %d\n", r->zoom.sw);
        break;
      case 'h':
        r->zoom.sh = Number(optarg);
        std::printf("player zoom srcheight - %d\n", r->zoom.sh);
        break;
      case 'd':
        r->zoom.dw = Number(optarg);
        std::printf("player zoom dstwidth - %d\n", r->zoom.dw);
        break;
      case 'e':
        r->zoom.dh = Number(optarg);
        std::printf("player zoom dstheight - %d\n", r->zoom.dh);
        break;
      case 'c':
        // PlayerPlay replaces a value outside 0 to 13 with 2.
        r->pipType = Number(optarg);
        std::printf("player pipType - %d\n", r->pipType);
        break;
      default:  // -t and what getopt does not know
        break;
    }
  }
  std::fflush(stdout);
  return kPlayerArgsRun;
}
