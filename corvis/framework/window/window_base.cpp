// CWindowBase: life cycle, components and drawing.
#include "window/window_base.h"

#include <cstdarg>
#include <cstring>
#include <functional>

#include "display/gui_draw.h"
#include "resources/resource_tables.h"
#include "window/window_testing.h"

namespace {

// Keeps a window's components as its own copies, one slot array per kind, and paints them onto the
// surface in the look that a state number selects. AddComponent fills the slots; DrawAll, DrawType
// and Redraw then go through DrawComponent to the drawing method of the kind. There a component's
// callback may take over, else background, picture and text are laid down in that order, and with
// push set the component's rectangle goes to the display. The slots and counts_ back each lookup,
// and the hold (hitKind_, hitIndex_) and the key block are shared with the touch and key handling.
std::function<void(int, int, int, int)> g_drawObserver;

const char* const kAddNames[kGuiComponentKinds] = {"Rect", "String", "Image", "Button", "BGButton"};

// The look of a drawing state: normal below 10, pressed at 10 and 11,
// highlight from 12.
int Look(int state, int normal, int highlight, int pressed) {
  // State 3 gives normal, 11 pressed and 12 highlight. The arguments follow the records' field
  // order, highlight before pressed; all are plain ints, so a swapped pair would compile and show
  // the wrong look.
  if (state < kGuiStateEnter) return normal;
  return state < kGuiStateHighlight ? pressed : highlight;
}

// Narrows to 16 bits: positions must fit a signed and sizes an unsigned value. A width of -1 would
// turn into 65535.
UI_RECT Rect(int x, int y, int w, int h) {
  return UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
}

template <typename Record>
Record* Slot(const std::unique_ptr<Record> (&slots)[kGuiMaxComponents], int index, int count) {
  // Gives null for a negative index, one at or past the count, and a slot emptied by Exit, so
  // callers need only one test.
  return index >= 0 && index < count && index < kGuiMaxComponents ? slots[index].get() : nullptr;
}

template <typename Record>
int Add(std::unique_ptr<Record> (&slots)[kGuiMaxComponents], int* count, const void* record) {
  // Has no bounds check, so the caller must have made sure that a slot is free, and the record
  // must really be of type Record because the cast cannot tell. The first component gets index 0
  // and leaves the count at 1.
  slots[*count] = std::make_unique<Record>(*static_cast<const Record*>(record));
  return (*count)++;
}

}  // namespace

namespace corvis::testing {
// One observer serves the windows of the whole process; an empty function turns observing off.
void SetDrawObserver(std::function<void(int, int, int, int)> observer) { g_drawObserver = std::move(observer); }

int ComponentCount(const CWindowBase& w, int kind) {
  return kind >= 0 && kind < kGuiComponentKinds ? w.counts_[kind] : 0;
}

const void* ComponentOf(const CWindowBase& w, int kind, int index) {
  // An unknown kind counts as 0 here, so counts_ is not read out of range before the switch
  // reaches its default.
  const int count = ComponentCount(w, kind);
  switch (kind) {
    case GUI_COMPONENT_RECT: return Slot(w.rects_, index, count);
    case GUI_COMPONENT_STRING: return Slot(w.strings_, index, count);
    case GUI_COMPONENT_IMAGE: return Slot(w.images_, index, count);
    case GUI_COMPONENT_BUTTON: return Slot(w.buttons_, index, count);
    case GUI_COMPONENT_BGBUTTON: return Slot(w.bgButtons_, index, count);
    default: return nullptr;
  }
}
}  // namespace corvis::testing

CWindowBase::CWindowBase(int id, const char* name, int x, int y, int width, int height, SDL_Surface* surface,
                         TTF_Font** fonts)
    : id_(id), log_("DRAW", "[CWindowBase] "), surface_(surface), fonts_(fonts), x_(x), y_(y), width_(width),
      height_(height) {
  // A null name becomes an empty one, and a long name is cut to 127 characters. This comes first
  // because the log lines below and in Init print name_.
  std::snprintf(name_, sizeof name_, "%s", name != nullptr ? name : "");
  WinDebug(0, "%s, ID:%d, Dbg:%d, x:%d, y:%d, width:%d, height:%d\n", name_, id_, log_.Level(), x, y, width, height);
  Init();
}

CWindowBase::~CWindowBase() {
  WinDebug(0, "~%s\n", name_);
  Exit();
}

void CWindowBase::WinDebug(int level, const char* format, ...) const {
  if (!log_.On(level)) return;
  va_list ap;
  va_start(ap, format);
  log_.WriteV(format, ap);
  va_end(ap);
}

void CWindowBase::Init() {
  WinDebug(0, "%s Init\n", name_);
  // The slots are freed before the counts are zeroed, so adding starts again at index 0 with no
  // old record left behind.
  ClearComponents();
  std::memset(counts_, 0, sizeof counts_);
  // Zeroed grid cells read as kind 0, index 0, which is a Rect and not an empty cell. It is
  // arrayType 0 that keeps CurrentCell from selecting anything until KeyAttribute installs a
  // block.
  std::memset(&keys_, 0, sizeof keys_);
  hitKind_ = hitIndex_ = -1;
}

void CWindowBase::Exit() {
  WinDebug(0, "%s Exit\n", name_);
  // As the counts stay, a component added after this lands behind the old indices, and a kind that
  // held 50 takes no more until Init runs.
  ClearComponents();
}

void CWindowBase::ClearComponents() {
  for (int i = 0; i < kGuiMaxComponents; ++i) {
    rects_[i].reset();
    strings_[i].reset();
    images_[i].reset();
    buttons_[i].reset();
    bgButtons_[i].reset();
  }
}

int CWindowBase::AddComponent(int kind, const void* record) {
  if (kind < 0 || kind >= kGuiComponentKinds) {
    WinDebug(-1, "%s : Component type error %d\n", name_, kind);
    return -1;
  }
  // Add relies on this test: at a count of 50 it would write past the last slot.
  if (counts_[kind] >= kGuiMaxComponents) {
    WinDebug(-1, "%s : Component overflow %d\n", name_, kind);
    return -1;
  }
  int index = 0;
  switch (kind) {
    case GUI_COMPONENT_RECT:
      index = Add(rects_, &counts_[kind], record);
      break;
    case GUI_COMPONENT_STRING:
      index = Add(strings_, &counts_[kind], record);
      break;
    case GUI_COMPONENT_IMAGE:
      index = Add(images_, &counts_[kind], record);
      break;
    case GUI_COMPONENT_BUTTON:
      index = Add(buttons_, &counts_[kind], record);
      break;
    default:
      // Only BGButton can get here, since the range check above has turned away unknown kinds.
      index = Add(bgButtons_, &counts_[kind], record);
  }
  Head h;
  HeadOf(kind, index, &h);
  WinDebug(3, "%s add - %d\n", kAddNames[kind], counts_[kind]);
  WinDebug(3, "  identifier:%d, x:%d, y:%d, width:%d, height:%d, event:%d, callback:%s\n", h.identifier, h.x, h.y,
           h.width, h.height, h.event, h.callback != nullptr ? "yes" : "no");
  return index;
}

bool CWindowBase::HeadOf(int kind, int index, Head* out) const {
  // The five records have no common base class, so a generic lambda picks the fields by name. When
  // it returns false, *out is left as it was.
  auto head = [&](const auto* r) {
    if (r == nullptr) return false;
    *out = {r->identifier, r->x, r->y, r->width, r->height, r->event, r->callback};
    return true;
  };
  if (kind < 0 || kind >= kGuiComponentKinds) return false;
  const int count = counts_[kind];
  switch (kind) {
    case GUI_COMPONENT_RECT:
      return head(Slot(rects_, index, count));
    case GUI_COMPONENT_STRING:
      return head(Slot(strings_, index, count));
    case GUI_COMPONENT_IMAGE:
      return head(Slot(images_, index, count));
    case GUI_COMPONENT_BUTTON:
      return head(Slot(buttons_, index, count));
    default:
      return head(Slot(bgButtons_, index, count));
  }
}

bool CWindowBase::Handover(int kind, int index, void* record, GuiDrawCallback callback, int state, int push) {
  // The observer is told before the callback test, so it also sees components that the window
  // draws itself.
  if (g_drawObserver) g_drawObserver(kind, index, state, push);
  if (callback == nullptr) return false;
  // The callback gets the window's stored record, not a copy, so its changes last; the input code
  // reads the event again for that reason. Its return value is ignored.
  callback(surface_, fonts_, record, state, push);
  return true;
}

void CWindowBase::Fill(int x, int y, int w, int h, int color) {
  // A negative colour leaves whatever was on the surface before, so an old text can show through a
  // new one.
  if (color >= 0) GuiDrawFillRect(surface_, Rect(x, y, w, h), GetGuiColorByIndex(surface_, color));
}

void CWindowBase::Picture(int image, int x, int y) {
  SDL_Surface* img = nullptr;
  UI_RECT size;
  GuiLoadImageSize(&img, GetGuiImgPathByIndex(image), &size);
  // When img stays null nothing is drawn and size is not read. The rectangle takes the picture's
  // own size, not the component's width and height.
  if (img != nullptr) GuiDrawImage(surface_, Rect(x, y, size.width, size.height), img);
  GuiFreeSurface(img);
}

void CWindowBase::Text(int x, int y, int w, int h, int string, int color, int fontSize, int valign, int halign) {
  // Must come before the string lookup, because -1 is a marker and not a table index.
  if (string < 0) return;
  UI_COLOR c;
  GetGuiRGBColorByIndex(&c, color);
  TTF_Font* font = fonts_ != nullptr ? fonts_[GetFontIndex(fontSize)] : nullptr;
  GuiDrawUnicodeStringAlign(surface_, Rect(x, y, w, h), font, GetGuiStringByIndex(string), c,
                            static_cast<uint32_t>(valign), static_cast<uint32_t>(halign));
}

void CWindowBase::PushArea(int x, int y, int w, int h) { GuiUpdateRect(surface_, Rect(x, y, w, h)); }

void CWindowBase::DrawRect(int index, int state, int push) {
  QV_RECT* r = Slot(rects_, index, counts_[GUI_COMPONENT_RECT]);
  // The null test comes first, as the callback is read from r. When a callback drew the component
  // this returns before PushArea, so a callback that receives push set has to bring its drawing to
  // the display itself. The other four kinds follow the same pattern.
  if (r == nullptr || Handover(GUI_COMPONENT_RECT, index, r, r->callback, state, push)) return;
  Fill(r->x, r->y, r->width, r->height, Look(state, r->colorNormal, r->colorHighlight, r->colorPressed));
  if (push) PushArea(r->x, r->y, r->width, r->height);
}

void CWindowBase::DrawString(int index, int state, int push) {
  QV_STRING* r = Slot(strings_, index, counts_[GUI_COMPONENT_STRING]);
  if (r == nullptr || Handover(GUI_COMPONENT_STRING, index, r, r->callback, state, push)) return;
  Fill(r->x, r->y, r->width, r->height, Look(state, r->bgColorNormal, r->bgColorHighlight, r->bgColorPressed));
  // Text, text colour and background are chosen by the same state: at state 11 all three come from
  // the pressed set. The text goes on after the fill, which would otherwise cover it.
  Text(r->x, r->y, r->width, r->height, Look(state, r->stringNormal, r->stringHighlight, r->stringPressed),
       Look(state, r->textColorNormal, r->textColorHighlight, r->textColorPressed), r->fontSize, r->valign,
       r->halign);
  if (push) PushArea(r->x, r->y, r->width, r->height);
}

void CWindowBase::DrawImage(int index, int state, int push) {
  QV_IMAGE* r = Slot(images_, index, counts_[GUI_COMPONENT_IMAGE]);
  if (r == nullptr || Handover(GUI_COMPONENT_IMAGE, index, r, r->callback, state, push)) return;
  Fill(r->x, r->y, r->width, r->height, Look(state, r->bgColorNormal, r->bgColorHighlight, r->bgColorPressed));
  Picture(Look(state, r->imageNormal, r->imageHighlight, r->imagePressed), r->x, r->y);
  if (push) PushArea(r->x, r->y, r->width, r->height);
}

// The picture at (imageX, imageY) and the text in the text rectangle of a
// Button or BGButton.
template <typename Button>
void CWindowBase::ButtonFace(const Button& r, int state) {
  // Picture and text positions are surface coordinates, not offsets from the button's corner.
  // Moving a button therefore means changing x, imageX and textX together, and likewise for y.
  Picture(Look(state, r.imageNormal, r.imageHighlight, r.imagePressed), r.imageX, r.imageY);
  Text(r.textX, r.textY, r.textWidth, r.textHeight, Look(state, r.stringNormal, r.stringHighlight, r.stringPressed),
       Look(state, r.textColorNormal, r.textColorHighlight, r.textColorPressed), r.fontSize, r.valign, r.halign);
}

void CWindowBase::DrawButton(int index, int state, int push) {
  QV_BUTTON* r = Slot(buttons_, index, counts_[GUI_COMPONENT_BUTTON]);
  if (r == nullptr || Handover(GUI_COMPONENT_BUTTON, index, r, r->callback, state, push)) return;
  Fill(r->x, r->y, r->width, r->height, Look(state, r->bgColorNormal, r->bgColorHighlight, r->bgColorPressed));
  ButtonFace(*r, state);
  if (push) PushArea(r->x, r->y, r->width, r->height);
}

void CWindowBase::DrawBGButton(int index, int state, int push) {
  QV_BGBUTTON* r = Slot(bgButtons_, index, counts_[GUI_COMPONENT_BGBUTTON]);
  if (r == nullptr || Handover(GUI_COMPONENT_BGBUTTON, index, r, r->callback, state, push)) return;
  // The background picture takes the place of a colour fill and has to be down before the face is
  // drawn on it.
  Picture(Look(state, r->bgImageNormal, r->bgImageHighlight, r->bgImagePressed), r->x, r->y);
  ButtonFace(*r, state);
  if (push) PushArea(r->x, r->y, r->width, r->height);
}

void CWindowBase::DrawComponent(int kind, int index, int state, int push) {
  static const char* const kShort[kGuiComponentKinds] = {"rect", "str", "img", "btn", "btn"};
  if (kind < 0 || kind >= kGuiComponentKinds) {
    WinDebug(-1, "%s : DrawComponent type error %d\n", name_, kind);
    return;
  }
  // Only an index that is too large is logged. A negative one passes this test, gets null from
  // Slot and draws nothing.
  if (index >= counts_[kind]) {
    WinDebug(-1, "%s : %s DrawComponent id overflow - %d/%d\n", name_, kShort[kind], index, counts_[kind]);
    return;
  }
  switch (kind) {
    case GUI_COMPONENT_RECT:
      return DrawRect(index, state, push);
    case GUI_COMPONENT_STRING:
      return DrawString(index, state, push);
    case GUI_COMPONENT_IMAGE:
      return DrawImage(index, state, push);
    case GUI_COMPONENT_BUTTON:
      return DrawButton(index, state, push);
    default:
      return DrawBGButton(index, state, push);
  }
}

void CWindowBase::DrawType(int kind, int push) {
  if (kind < 0 || kind >= kGuiComponentKinds) {
    WinDebug(-1, "%s : DrawComponent type error %d\n", name_, kind);
    return;
  }
  // Each component is drawn unpushed, and one Update then shows them together. All are drawn
  // normal, so a key selection of this kind loses its highlight.
  for (int i = 0; i < counts_[kind]; ++i) DrawComponent(kind, i, kGuiStateNormal, 0);
  if (push > 0) Update();
}

void CWindowBase::DrawAll(int push) {
  // With no current key cell these stay -1, which matches no component, so nothing is highlighted.
  int keyKind = -1, keyIndex = -1;
  CurrentCell(&keyKind, &keyIndex);
  // Later kinds paint over earlier ones, which keeps separate strings on top of pictures and
  // buttons. Within a kind, the component added last is uppermost.
  static const int kOrder[] = {GUI_COMPONENT_RECT, GUI_COMPONENT_IMAGE, GUI_COMPONENT_BUTTON, GUI_COMPONENT_BGBUTTON,
                               GUI_COMPONENT_STRING};
  for (int kind : kOrder) {
    for (int i = 0; i < counts_[kind]; ++i) {
      DrawComponent(kind, i, kind == keyKind && i == keyIndex ? kGuiStateHighlight : kGuiStateNormal, 0);
    }
  }
  if (push > 0) Update();
}

void CWindowBase::Update() {
  if (width_ > 0 && height_ > 0) {
    GuiUpdateArea(surface_, x_, y_, width_, height_);
  } else {
    WinDebug(-1, "%s : There is no update area\n", name_);
  }
}

void CWindowBase::Update(int kind, int identifier) { Redraw(kind, identifier, kGuiStateNormal); }

// Changes the picture only: the key selection stays where it was, and the next DrawAll draws this
// component normal unless it is the selected one.
void CWindowBase::Highlight(int kind, int identifier) { Redraw(kind, identifier, kGuiStateHighlight); }

void CWindowBase::Redraw(int kind, int identifier, int state) {
  if (kind < 0 || kind >= kGuiComponentKinds) {
    WinDebug(-1, "%s : Update type error %d\n", name_, kind);
    return;
  }
  Head h;
  for (int i = 0; i < counts_[kind]; ++i) {
    // With duplicate identifiers the one added first is drawn and the rest are left alone; an
    // identifier not found does nothing and logs nothing.
    if (HeadOf(kind, i, &h) && h.identifier == identifier) return DrawComponent(kind, i, state, 1);
  }
}

int CWindowBase::GetHitComponent(int* kind, int* index) const {
  if (kind != nullptr) *kind = hitKind_;
  if (index != nullptr) *index = hitIndex_;
  return hitKind_;
}

int CWindowBase::SetHitComponent(int kind, int index) {
  // The values are stored unchecked. A kind out of range matches no component in onMouseEvent, and
  // OutOfFocus logs it and drops the hold.
  hitKind_ = kind;
  hitIndex_ = index;
  WinDebug(-1, "SetHitComponent. hitType:%d, hitComponent:%d\n", kind, index);
  return kind;
}
