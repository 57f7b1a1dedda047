/*
 * Lists the card's pictures and shows one at a time. Reload runs ImageScan to fill imagePath_,
 * then has ImageLoad draw the first entry or Notice say that there is none. After that a touch
 * release moves imageIndex_ and calls ImageLoad again. The list holds names and no decoded
 * pictures, so each showing checks the file with ImageWithinLimits and decodes it anew.
 */
#include "imageviewer/image_viewer.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "board/board.h"
#include "display/gui_draw.h"
#include "imageviewer/image_limits.h"
#include "resources/resource_tables.h"

namespace {

constexpr const char* kFolder = "/mnt/mmc";
constexpr UI_RECT kAll = {kAppScreenX, kAppScreenY, kAppScreenW, kAppScreenH};

// The text after the first dot names a picture.
bool PictureName(const char* extension) {
  // Case is ignored, but the whole text must be equal: "JPG" passes, "jpeg" does not.
  for (const char* e : {"png", "jpg", "bmp"}) {
    if (::strcasecmp(extension, e) == 0) return true;
  }
  return false;
}

}  // namespace

CImageViewer::CImageViewer(int id, const char* name, void* surface, void** fonts)
    : AppScreen(id, name, "BB_DEBUG_IMAGEVIEWER", surface, fonts, true) {}

CImageViewer::~CImageViewer() { Destroy(); }

void CImageViewer::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
  // Swapping with an empty vector gives the memory back; clear() alone would keep the capacity.
  std::vector<std::string>().swap(imagePath_);
}

void CImageViewer::Notice(const char* text, int colour) {
  GuiDrawFillRect(surface_, kAll, GetGuiColorByIndex(surface_, 1));
  UI_COLOR c;
  GetGuiRGBColorByIndex(&c, colour);
  GuiDrawStringAlign(surface_, kAll, fonts_ != nullptr ? fonts_[GetFontIndex(24)] : nullptr, text, c, 1, 1);
  GuiUpdateRect(surface_, kAll);
}

void CImageViewer::Reload() {
  // Stays on the screen during the scan; the first picture's path or "No Image!" replaces it.
  Notice("Image Scan...", 0);
  ImageScan();
  if (!imagePath_.empty()) {
    // The index of the last visit may lie outside the new list.
    imageIndex_ = 0;
    ImageLoad(0);
  } else {
    Notice("No Image!", 5);
  }
  exited_ = false;
}

void CImageViewer::ImageScan() {
  imagePath_.clear();
  AppDebug(0, "folder:%s\n", kFolder);
  DIR* dir = ::opendir(bb::board::Path(kFolder).c_str());
  if (dir == nullptr) {
    AppDebug(0, "folder open error - %s\n", kFolder);
  } else {
    // Tested before the next entry is read, so the scan ends once 50 pictures are listed, however
    // many follow.
    while (static_cast<int>(imagePath_.size()) < kImageViewerMax) {
      const dirent* e = ::readdir(dir);
      if (e == nullptr) break;
      const char* name = e->d_name;
      bool folder = e->d_type == DT_DIR;
      // Some file systems give no type, and a link's type says nothing of its target, so these are
      // looked up, following the link. If that fails the entry counts as a file, and ImageLoad
      // refuses it later if it cannot be read.
      if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
        struct stat st;
        folder = ::fstatat(::dirfd(dir), name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
      if (folder || name[0] == '.') {
        AppDebug(0, "%s/%s subfolder skip\n", kFolder, name);
        continue;
      }
      // The first dot counts, not the last: "a.jpg" gives "jpg", while "a.b.jpg" gives "b.jpg" and
      // is skipped.
      const char* dot = std::strchr(name, '.');
      if (dot == nullptr) {
        AppDebug(0, "no externsion. %s/%s file skip\n", kFolder, name);
        continue;
      }
      if (!PictureName(dot + 1)) {
        AppDebug(0, "no image file. %s/%s file skip\n", kFolder, name);
        continue;
      }
      std::string path = std::string(kFolder) + "/" + name;
      // "/mnt/mmc/" takes 9 characters, so a name of 54 makes 63 and is kept, and one of 55 is
      // skipped.
      if (path.size() >= kImageViewerPath) {
        AppDebug(0, "path too long. %s/%s file skip\n", kFolder, name);
        continue;
      }
      // Logged before the push, because the move leaves path without a dependable content.
      AppDebug(0, "insert[%d]:%s\n", static_cast<int>(imagePath_.size()), path.c_str());
      imagePath_.push_back(std::move(path));
    }
    ::closedir(dir);
  }
  AppDebug(0, "m_imageTotal:%d\n", static_cast<int>(imagePath_.size()));
}

void CImageViewer::ImageLoad(int index) {
  const int total = static_cast<int>(imagePath_.size());
  if (index < 0 || index >= total) return;
  const std::string& path = imagePath_[static_cast<size_t>(index)];
  AppDebug(0, "load[%d/%d]:%s\n", index + 1, total, path.c_str());
  // The path shows while the picture loads, and stays when it cannot.
  GuiDrawFillRect(surface_, kAll, GetGuiColorByIndex(surface_, 1));
  UI_COLOR white;
  GetGuiRGBColorByIndex(&white, 0);
  GuiDrawStringAlign(surface_, kAll, fonts_ != nullptr ? fonts_[GetFontIndex(16)] : nullptr, path.c_str(), white, 1, 1);
  GuiUpdateRect(surface_, kAll);
  std::string why;
  // Must come before GuiLoadImage, as the header's claimed size is judged before memory is spent
  // on decoding.
  if (!ImageWithinLimits(bb::board::Path(path), &why)) {
    AppDebug(-1, "[ERROR] %s not shown: %s\n", path.c_str(), why.c_str());
    return;
  }
  SDL_Surface* img = nullptr;
  GuiLoadImage(&img, path.c_str());
  if (img != nullptr) {
    GuiDrawImage(surface_, kAll, img);
    // Freed as soon as it is drawn, so no decoded picture is held between touches.
    GuiFreeSurface(img);
  }
  GuiUpdateRect(surface_, kAll);
}

void CImageViewer::onMouseEvent(MOUSE_MESSAGE mouse) {
  bool press = false;
  // Only the release switches pictures, so one touch moves one step.
  if (!Touched(mouse, &press) || press) return;
  const int total = static_cast<int>(imagePath_.size());
  if (total < 2) return;
  const int half = kAppScreenW / 2;
  if (mouse.x >= 0 && mouse.x <= half) {
    // With 5 pictures, going back from index 0 gives 4, and going on from 4 gives 0.
    imageIndex_ = imageIndex_ == 0 ? total - 1 : imageIndex_ - 1;
  } else if (mouse.x > half && mouse.x <= kAppScreenW) {
    imageIndex_ = imageIndex_ + 1 >= total ? 0 : imageIndex_ + 1;
  } else {
    return;
  }
  ImageLoad(imageIndex_);
}

void CImageViewer::onKeyEvent(KEY_MESSAGE key) {
  if (!Exited("onKeyEvent")) LogKey(key);
}

void CImageViewer::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
}

void CImageViewer::onUserEvent(USER_MESSAGE user) {
  if (Exited("onUserEvent")) return;
  AppDebug(-1, "USER event : Not used USER event - %ld\n", static_cast<long>(user.eventId));
}

CApplicationBase* MakeImageViewerApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts) {
  return new CImageViewer(id, name, surface, reinterpret_cast<void**>(fonts));
}
