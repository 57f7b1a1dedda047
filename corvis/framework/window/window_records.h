// The records of a window: the five component kinds, the key-navigation
// block and the input events a window takes.
//
// Every component record begins with the same six words (identifier and the
// rectangle in surface coordinates, then one word the window does not use)
// and ends with the event the window returns when the component is chosen,
// and a draw callback (null: the window draws it). Looks come in three
// sets: normal (drawing states 0-9), pressed (10 and 11) and highlight (12
// and above). Colours, texts and images are indices into the resource
// tables; -1 means no fill (colours) or no text (strings).
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstdint>

// The pointer and key events (MOUSE_MESSAGE, KEY_MESSAGE) and their ids.
#include "ipc/gui_msg.h"

// The component kinds, in the order of the window's tables.
enum GUI_COMPONENT_KIND {
  GUI_COMPONENT_RECT = 0,
  GUI_COMPONENT_STRING = 1,
  GUI_COMPONENT_IMAGE = 2,
  GUI_COMPONENT_BUTTON = 3,
  GUI_COMPONENT_BGBUTTON = 4,
};
constexpr int kGuiComponentKinds = 5;
constexpr int kGuiMaxComponents = 50;  // of each kind

// Drawing states: normal, the held press, the key selection.
constexpr int kGuiStateNormal = 3;
constexpr int kGuiStateOutOfFocus = 2;
constexpr int kGuiStateRelease = 1;
constexpr int kGuiStateEnter = 10;
constexpr int kGuiStatePress = 11;
constexpr int kGuiStateHighlight = 12;

// Called in place of the window's own drawing of a component, with the
// window's surface and fonts, the component's record, the state and the
// push flag.
using GuiDrawCallback = int (*)(SDL_Surface* surface, TTF_Font** fonts, void* record, int state, int push);

struct QV_RECT {
  int32_t identifier, x, y, width, height, unused;
  int32_t colorNormal, colorHighlight, colorPressed;
  int32_t event;
  GuiDrawCallback callback;
};

struct QV_STRING {
  int32_t identifier, x, y, width, height, unused;
  int32_t bgColorNormal, bgColorHighlight, bgColorPressed;
  int32_t valign;  // 0 top, 1 middle, 2 bottom
  int32_t halign;  // 0 left, 1 centre, 2 right
  int32_t fontSize;  // points
  int32_t textColorNormal, textColorHighlight, textColorPressed;
  int32_t stringNormal, stringHighlight, stringPressed;
  int32_t event;
  GuiDrawCallback callback;
};

struct QV_IMAGE {
  int32_t identifier, x, y, width, height, unused;
  int32_t bgColorNormal, bgColorHighlight, bgColorPressed;
  int32_t imageX, imageY;  // kept, not used for drawing
  int32_t imageNormal, imageHighlight, imagePressed;
  int32_t event;
  GuiDrawCallback callback;
};

// A button: background colour, an image at (imageX, imageY) and a text in
// the text rectangle.
struct QV_BUTTON {
  int32_t identifier, x, y, width, height, unused;
  int32_t bgColorNormal, bgColorHighlight, bgColorPressed;
  int32_t imageX, imageY;
  int32_t imageNormal, imageHighlight, imagePressed;
  int32_t textX, textY, textWidth, textHeight;
  int32_t valign, halign, fontSize;
  int32_t textColorNormal, textColorHighlight, textColorPressed;
  int32_t stringNormal, stringHighlight, stringPressed;
  int32_t event;
  GuiDrawCallback callback;
};

// A button over a background image drawn at (x, y): the three background
// words are image indices.
struct QV_BGBUTTON {
  int32_t identifier, x, y, width, height, unused;
  int32_t bgImageNormal, bgImageHighlight, bgImagePressed;
  int32_t imageX, imageY;
  int32_t imageNormal, imageHighlight, imagePressed;
  int32_t textX, textY, textWidth, textHeight;
  int32_t valign, halign, fontSize;
  int32_t textColorNormal, textColorHighlight, textColorPressed;
  int32_t stringNormal, stringHighlight, stringPressed;
  int32_t event;
  GuiDrawCallback callback;
};

// One cell of the key grid: a component, kind -1 for an empty cell.
struct KEY_CELL {
  int32_t kind;
  int32_t index;
};

constexpr int kGuiKeyGrid = 50;

// Key navigation over a grid of the window's components.
struct KEY_ATTRIBUTE {
  int32_t arrayType;    // 1 vertical list, 2 horizontal list, 3 or 4 matrix
  uint32_t arrayVSize;  // rows used
  uint32_t arrayHSize;  // columns used
  KEY_CELL grid[kGuiKeyGrid][kGuiKeyGrid];  // [row][column]; a list uses column 0 or row 0
  uint32_t enableKeys;  // the keys the window takes at all
  uint32_t upKeys, downKeys, leftKeys, rightKeys, enterKeys;
  int32_t unused[11];
  uint32_t currentVComponent;  // current row from 1, 0 none
  uint32_t currentHComponent;  // current column from 1, 0 none
  int (*keyCallback)(KEY_MESSAGE* msg);  // when set, takes every key event
};
