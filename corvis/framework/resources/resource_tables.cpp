/*
 * Turns the .def lists into constant arrays and looks entries up by plain subscript. That works
 * because the build checks that each row of the colour, text and image tables carries its own
 * position as index, so the getters need only a range test. The tables are read-only; the one
 * buffer written is the per-thread copy of an English text.
 */
#include "resources/resource_tables.h"

#include <iterator>

#include "display/gui_draw.h"
#include "log/bb_log.h"
#include "resources/resource_paths.h"
#include "settings/settings.h"

namespace {

// Built on the first call, so no other file's start-up order matters.
const bb::LogModule& ResourceLog() {
  static const bb::LogModule log("GUI", "[Resource Error] ");
  return log;
}

struct ColorRow {
  int index;
  uint8_t red, green, blue;
};
constexpr ColorRow kColors[] = {
#define COLOR(index, red, green, blue) {index, red, green, blue},
#include "resources/colors.def"
#undef COLOR
};

// One row per id: the English text (8-bit) and the Korean one (UTF-16). A
// text that does not fit its 64-unit row, ending zero included, does not
// compile.
struct StringRow {
  int index;
  char english[64];
  char16_t korean[64];
};
constexpr StringRow kStrings[] = {
#define STRING(id, english, korean) {id, english, korean},
#include "resources/strings.def"
#undef STRING
};

struct ImageRow {
  int index;
  // Folder and file are joined as literals when compiled, so the pointer stays valid for the life
  // of the process.
  const char* path;
};
constexpr ImageRow kImages[] = {
#define IMAGE(index, folder, file, width, height) {index, GUI_IMG_DIR_##folder file},
#include "resources/images.def"
#undef IMAGE
};

constexpr int kFontSizes[kGuiFontCount] = {14, 16, 20, 24};

// Compares every index with its position, which catches gaps, duplicates and swapped rows alike.
template <typename Row, size_t N>
constexpr bool InOrder(const Row (&rows)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (rows[i].index != static_cast<int>(i)) return false;
  }
  return true;
}
static_assert(std::size(kColors) == kGuiColorCount && InOrder(kColors), "colors.def: 45 rows, in order");
static_assert(std::size(kStrings) == kGuiStringCount && InOrder(kStrings), "strings.def: 290 rows, in order");
static_assert(std::size(kImages) == kGuiImageCount && InOrder(kImages), "images.def: 356 rows, in order");
static_assert(kColors[kGuiKeyColor].red == 1 && kColors[kGuiKeyColor].green == 2 && kColors[kGuiKeyColor].blue == 3,
              "the colour key is #010203");

}  // namespace

uint32_t GetGuiColorByIndex(SDL_Surface* surface, int index) {
  if (index < 0 || index >= kGuiColorCount) {
    BB_LOG(ResourceLog(), -1, "Invalid color index:%d\n", index);
    return 0;
  }
  const ColorRow& c = kColors[index];
  // Red sits in the low byte: the colour key 1, 2, 3 becomes 0x030201.
  return GuiGetColor(surface, static_cast<QV_RGB>(c.red | c.green << 8 | c.blue << 16));
}

void GetGuiRGBColorByIndex(UI_COLOR* out, int index) {
  if (index < 0 || index >= kGuiColorCount) {
    BB_LOG(ResourceLog(), -1, "Invalid color index:%d\n", index);
    *out = {0, 0, 0, 0};
    return;
  }
  *out = {kColors[index].red, kColors[index].green, kColors[index].blue, 0};
}

const char16_t* GetGuiStringByIndex(int id) {
  if (id < 0 || id >= kGuiStringCount) {
    BB_LOG(ResourceLog(), -1, "Invalid string index:%d\n", id);
    return nullptr;
  }
  // The language is read at each lookup, so a change shows from the next call on. The Korean text
  // points into the table and is not overwritten by later lookups.
  if (GetLanguageTypeValue() != 1) return kStrings[id].korean;
  // Each thread widens into its own buffer (the calibration screen looks
  // texts up beside the IPC thread).
  thread_local char16_t english[128];
  const char* from = kStrings[id].english;
  size_t i = 0;
  // Stops at 127 units to leave room for the ending zero; a table row holds at most 63.
  for (; from[i] != '\0' && i + 1 < std::size(english); ++i) {
    // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes 0x00E9, not 0xFFE9
    // where char is signed.
    english[i] = static_cast<char16_t>(static_cast<unsigned char>(from[i]));
  }
  english[i] = u'\0';
  return english;
}

const char* GetGuiImgPathByIndex(int index) {
  if (index < 0 || index >= kGuiImageCount) {
    BB_LOG(ResourceLog(), -1, "Invalid image index:%d\n", index);
    return nullptr;
  }
  return kImages[index].path;
}

int GetFontSize(int index) {
  if (index < 0 || index >= kGuiFontCount) {
    BB_LOG(ResourceLog(), -1, "Invalid font index:%d\n", index);
    return 16;
  }
  return kFontSizes[index];
}

// The reverse of kFontSizes, written out by hand: a size changed there must be changed here too.
// Size 16 has no case of its own and shares index 1 with unknown sizes.
int GetFontIndex(int size) {
  switch (size) {
    case 14:
      return 0;
    case 20:
      return 2;
    case 24:
      return 3;
    default:
      return 1;
  }
}
