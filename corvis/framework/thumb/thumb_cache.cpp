/*
 * Keeps decoded pictures in a fixed row of slots and copies them, clipped, into a frame buffer.
 * ThumbInit sizes the slots, GetThumbList fills one on a miss and turns its bytes to the display's
 * order, and the two copy calls share one clipping routine. All state is in g_cache; the database
 * file in it is opened by the first miss and stays open until ThumbDeInit. The copies do not look
 * at a slot's status, only at its index.
 */
#include "thumb/thumb_cache.h"

#include <cstdarg>
#include <cstring>
#include <utility>
#include <vector>

#include "log/bb_log.h"
#include "shell/gui_log.h"
#include "thumb/thumb_testing.h"

namespace {

// Includes the terminator, so a path of up to 127 characters is kept whole.
constexpr size_t kPathSize = 128;

struct Slot {
  std::vector<uint8_t> pixels;  // width x height x 3
  char path[kPathSize];
  int status;
};

// width, height and pictureBytes hold for all slots alike. file stays null until a fetch needs it.
struct Cache {
  bool initialized = false;
  std::vector<Slot> slots;
  int width = 0, height = 0;
  size_t pictureBytes = 0;
  THUMB_FILE* file = nullptr;
  int level = 0;
};
Cache g_cache;
corvis::testing::ThumbLibrary g_library;

THUMB_FILE* Open() { return g_library.open ? g_library.open() : thumb_file_open(); }
int Fetch(THUMB_FILE* file, const char* path, THUMB_PICTURE* picture) {
  return g_library.fetch ? g_library.fetch(file, path, picture) : thumb_file_fetch(file, path, picture);
}
void Close(THUMB_FILE* file) {
  if (g_library.close) {
    g_library.close(file);
  } else {
    thumb_file_close(file);
  }
}

// strncpy writes no terminator when the path fills the space, hence the explicit one. A path cut
// here never equals its full form in GetThumbList, so it is fetched again rather than mistaken for
// another file.
void Keep(Slot* slot, const char* path) {
  std::strncpy(slot->path, path, kPathSize - 1);
  slot->path[kPathSize - 1] = '\0';
}

// The part (srcX, srcY, w, h) of slot index into the frame buffer at (fbX,
// fbY), cut to the picture and to the frame buffer.
void Copy(const char* function, char* fb, int fbWidth, int fbHeight, int fbBpp, int fbX, int fbY, int srcX, int srcY,
          int w, int h, int index) {
  if (!g_cache.initialized) {
    ThumbDebug(-1, "CopyThumb2FB. thumlibst is not initialized.\n");
    return;
  }
  // Three bytes are written for each pixel, so a narrower pixel format would be overrun.
  if (index < 0 || index >= static_cast<int>(g_cache.slots.size()) || fb == nullptr || fbBpp < 3) {
    ThumbDebug(-1, "%s refused. index:%d, fbBpp:%d\n", function, index, fbBpp);
    return;
  }
  const int pw = g_cache.width, ph = g_cache.height;
  ThumbDebug(3, "%s Start. fbWidth:%d, fbHeight:%d, fbBpp:%d, fbX:%d, fbY:%d, width:%d, height:%d, bpp:%d, index:%d\n",
             function, fbWidth, fbHeight, fbBpp, fbX, fbY, pw, ph, 3, index);
  // Inside the picture, then inside the frame buffer.
  if (srcX < 0) w += srcX, fbX -= srcX, srcX = 0;
  // A start outside the picture moves the target by the same amount: srcY -10, h 50, fbY 20 become
  // srcY 0, h 40, fbY 30.
  if (srcY < 0) h += srcY, fbY -= srcY, srcY = 0;
  if (srcX + w > pw) w = pw - srcX;
  if (srcY + h > ph) h = ph - srcY;
  // Comes after the picture's cut, which may have moved fbX. With fbX -5, w 40 and srcX 0 the
  // result is fbX 0, w 35, srcX 5; srcX + w is unchanged, so the picture's limit still holds.
  if (fbX < 0) w += fbX, srcX -= fbX, fbX = 0;
  if (fbY < 0) h += fbY, srcY -= fbY, fbY = 0;
  if (fbX + w > fbWidth) w = fbWidth - fbX;
  if (fbY + h > fbHeight) h = fbHeight - fbY;
  const uint8_t* pixels = g_cache.slots[static_cast<size_t>(index)].pixels.data();
  // w or h can be zero or negative by now when nothing overlaps; the loops then copy nothing.
  for (int r = 0; r < h; ++r) {
    const uint8_t* from = pixels + 3 * (static_cast<size_t>(srcY + r) * pw + srcX);
    // Rows are taken to follow each other without padding. For 480 pixels of 4 bytes, row 2 and
    // column 10 start at byte 4 * (2 * 480 + 10) = 3880.
    char* to = fb + static_cast<size_t>(fbBpp) * (static_cast<size_t>(fbY + r) * fbWidth + fbX);
    for (int c = 0; c < w; ++c, from += 3, to += fbBpp) std::memcpy(to, from, 3);
  }
  ThumbDebug(3, "%s End. fbWidth:%d, fbHeight:%d, fbBpp:%d, fbX:%d, fbY:%d, width:%d, height:%d, bpp:%d, index:%d\n",
             function, fbWidth, fbHeight, fbBpp, fbX, fbY, pw, ph, 3, index);
}

}  // namespace

namespace corvis::testing {
// Replace the library only while no file is open: a handle opened by one library would otherwise
// be fetched from and closed by the other.
void SetThumbLibrary(ThumbLibrary library) { g_library = std::move(library); }
}  // namespace corvis::testing

void ThumbDebug(int level, const char* format, ...) {
  if (level > g_cache.level) return;
  va_list ap;
  va_start(ap, format);
  GuiLogLineV("[THUMB] ", format, ap);
  va_end(ap);
}

void ThumbInit(int total, int width, int height) {
  if (g_cache.initialized) {
    ThumbDebug(-1, "ThumbInit. Already thumlibst is initialized.\n");
    return;
  }
  g_cache.level = bb::LogLevelFromEnv("THUMB");
  // Clamped before the size is computed, since a negative value converted to size_t would ask for
  // an enormous buffer.
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  g_cache.width = width, g_cache.height = height;
  g_cache.pictureBytes = static_cast<size_t>(width) * height * 3;
  ThumbDebug(0, "ThumbInit. total:%d, width:%d, height:%d, size:%zu\n", total, width, height, g_cache.pictureBytes);
  // With a total of zero or less the cache counts as initialized but has no slots, so every index
  // is refused.
  g_cache.slots.assign(total > 0 ? static_cast<size_t>(total) : 0, Slot{});
  for (Slot& slot : g_cache.slots) {
    slot.pixels.assign(g_cache.pictureBytes, 0);
    slot.path[0] = '\0';
    slot.status = kThumbEmpty;
  }
  g_cache.initialized = true;
}

void ThumbDeInit() {
  if (!g_cache.initialized) {
    ThumbDebug(-1, "ThumbDeInit. thumlibst is not initialized.\n");
    return;
  }
  g_cache.slots.clear();
  // clear alone would keep the vector's own storage.
  g_cache.slots.shrink_to_fit();
  if (g_cache.file != nullptr) Close(g_cache.file);
  // Null again, so the first miss after the next ThumbInit opens the database anew.
  g_cache.file = nullptr;
  g_cache.initialized = false;
}

// The database file stays open. Before ThumbInit there are no slots and nothing happens.
void ThumbListClear() {
  for (Slot& slot : g_cache.slots) {
    slot.status = kThumbEmpty;
    slot.path[0] = '\0';
  }
}

int GetThumbList(int index, const char* path) {
  if (!g_cache.initialized) {
    ThumbDebug(-1, "GetThumbList. thumlibst is not initialized.\n");
    return -1;
  }
  if (path == nullptr || index < 0 || index >= static_cast<int>(g_cache.slots.size())) {
    ThumbDebug(0, "GetThumbList Error. index:%d, path:(%s)\n", index, path != nullptr ? path : "null");
    return -1;
  }
  ThumbDebug(3, "GetThumbList Start. index:%d, path:%s\n", index, path);
  Slot& slot = g_cache.slots[static_cast<size_t>(index)];
  // An empty slot is -1 and cannot match; loaded and failed slots both answer from here.
  if (slot.status >= 0 && std::strncmp(slot.path, path, kPathSize) == 0) {
    ThumbDebug(3, "GetThumbList End. thumbStatus:%d\n", slot.status);
    return slot.status;
  }
  // The old key goes before the fetch writes over its pixels, so a path never stands beside
  // another file's picture.
  slot.path[0] = '\0';
  slot.status = kThumbEmpty;
  // When opening fails, file stays null and the next miss tries again.
  if (g_cache.file == nullptr) g_cache.file = Open();
  // The library gets the slot's own size and buffer each time; an answer
  // that claims another buffer or more pixels than the slot holds is not
  // taken.
  THUMB_PICTURE picture{g_cache.width, g_cache.height, 0, slot.pixels.data(), 0, 1};
  const int got = g_cache.file != nullptr ? Fetch(g_cache.file, path, &picture) : 0;
  const bool fits = picture.pixels == slot.pixels.data() && picture.width == g_cache.width &&
                    picture.height == g_cache.height;
  Keep(&slot, path);
  if (got != 0 && fits) {
    ThumbDebug(0, "GetThumbList OK. index:%d, path:%s\n", index, path);
    // Done once for each fetch, as a hit returns earlier. The bytes 10, 20, 30 become 30, 20, 10.
    for (size_t i = 0; i + 2 < slot.pixels.size(); i += 3) std::swap(slot.pixels[i], slot.pixels[i + 2]);
    slot.status = kThumbLoaded;
  } else {
    ThumbDebug(-1, "GetThumbList Error. index:%d, path:%s\n", index, path);
    // Wipes whatever a failed fetch may have written to the buffer.
    std::memset(slot.pixels.data(), 0, slot.pixels.size());
    slot.status = kThumbFailed;
  }
  ThumbDebug(3, "GetThumbList End. thumbStatus:%d\n", slot.status);
  return slot.status;
}

void CopyThumb2FB(char* fb, int fbWidth, int fbHeight, int fbBpp, int fbX, int fbY, int index) {
  Copy("CopyThumb2FB", fb, fbWidth, fbHeight, fbBpp, fbX, fbY, 0, 0, g_cache.width, g_cache.height, index);
}

void CropThumb2FB(char* fb, int fbWidth, int fbHeight, int fbBpp, int fbX, int fbY, int srcX, int srcY,
                  int cropWidth, int cropHeight, int index) {
  Copy("CropThumb2FB", fb, fbWidth, fbHeight, fbBpp, fbX, fbY, srcX, srcY, cropWidth, cropHeight, index);
}
