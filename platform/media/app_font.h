// Text drawing into camera pictures (NV21), used by the recorder's overlay
// and by the pipeline's own font overlay. Glyphs come from a TrueType font
// through FreeType and are cached per font file and pixel size, so drawing
// a line per frame costs only the blending.
//
// A position is the top-left corner of the text line. A line that would
// start left of or above the picture starts at its edge, and a line that
// would run off the right or bottom edge is moved in as far as it fits;
// what still does not fit is cut off. The colour is RGB565 (0xffff white).
// Each glyph gets a dark shadow one pixel down and right so that the text
// stays readable on a bright picture.
#pragma once
#include <cstdint>
#include <string>

#include "media/yuv_frame.h"

struct APP_FONT_POS {
  int x;
  int y;
  uint16_t colour;
};

// Normal size (20-pixel font), double size and any size factor. They return
// the number of characters drawn, or -1 for a missing frame or text or when
// no font could be loaded.
int AppFontDraw_YUV(YUV_FRAME* frame, const char* text, APP_FONT_POS pos);
int AppFontDraw_YUV_Double(YUV_FRAME* frame, const char* text, APP_FONT_POS pos);
int AppFontDraw_YUV_Ratio(YUV_FRAME* frame, const char* text, APP_FONT_POS pos, double factor);

namespace bb::font {

constexpr int kBasePixelSize = 20;

class Face;

// The face of a font file at a pixel size (built once, then shared), or
// nullptr when the file cannot be read as a font. An empty file name picks
// the built-in font.
const Face* GetFace(const std::string& file, int pixelSize);

// Draws text with face; same placement rules as AppFontDraw_YUV.
int Draw(const Face* face, YUV_FRAME* frame, const char* text, int x, int y, uint16_t colour);

// Width and line height in pixels of text set in face.
int TextWidth(const Face* face, const char* text);
int LineHeight(const Face* face);

}  // namespace bb::font
