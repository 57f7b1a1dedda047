/*
 * Steps through the image table by index, pushing a cleared screen before each picture, and
 * returns only when the whole table is done.
 */
#include "testmodes/gui_test_img.h"

#include "display/gui_draw.h"
#include "display/gui_sdl.h"
#include "resources/resource_tables.h"
#include "shell/gui_log.h"

void GuiResourceImgTest() {
  SDL_Surface* surface = GuiGetSurface();
  const UI_RECT screen = {0, 0, 480, 320};
  GuiPrint("Img Test Start\n");
  for (int i = 0; i < kGuiImageCount; ++i) {
    // Cleared first, so that what the last picture left cannot be taken for this one.
    GuiDrawFillRect(surface, screen, GetGuiColorByIndex(surface, 1));
    GuiUpdateRect(surface, screen);
    const char* path = GetGuiImgPathByIndex(i);
    GuiPrint("Img path:%s\n", path);
    SDL_Surface* img = nullptr;
    GuiLoadImage(&img, path);
    GuiDrawImage(surface, screen, img);
    GuiFreeSurface(img);
    GuiUpdateRect(surface, screen);
  }
  GuiPrint("Img Test End\n");
}
