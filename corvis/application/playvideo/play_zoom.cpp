// The playback screen's zoom and channel layout. cormira scales and lays
// out the pictures; the screen works out the zoom window over the source
// channel and the next layout, and sends them.
#include "ipc/gui_request.h"
#include "playvideo/play_video.h"
#include "timer/timer.h"
#include "window/window_records.h"

namespace {

// The picture area is 480 x 320, and every zoom window has this size (lw x lh); one pan press
// shifts the window by kPan.
constexpr int kViewW = 480, kViewH = 320, kPan = 48;

// The zoom window of a step over a w x h source.
void Geometry(int step, int w, int h, CORMIRA_ZOOM* z) {
  z->sw = w, z->sh = h;
  z->lw = kViewW, z->lh = kViewH;
  // Step 1 scales the picture halfway between view and source, and the window sits in its middle.
  // A 1920 x 1080 source gives dw x dh = 1200 x 700 with the window at 360,190, and (1200 - 480) /
  // 2 is 360 again.
  if (step == 1) {
    z->x = (w - kViewW) / 4, z->y = (h - kViewH) / 4;
    z->dw = (w - kViewW) / 2 + kViewW, z->dh = (h - kViewH) / 2 + kViewH;
  } else {
    // Step 2 shows the source at its own size with the window centred: 1920 x 1080 gives 720,380.
    // Step 0 puts the window at the origin.
    z->x = step == 2 ? (w - kViewW) / 2 : 0;
    z->y = step == 2 ? (h - kViewH) / 2 : 0;
    z->dw = w, z->dh = h;
  }
}

}  // namespace

// Types 11 and above 13 name no channel of the four: they zoom channel 0.
void CPlayVideo::Channel(int* w, int* h, int* code) const {
  const GUI_PLAYER& p = *player_;
  int channel = 0;
  // The code goes out as zoom.pip and stands for a whole group of layouts, while the channel picks
  // whose size is used. Type 9 gives code 2 with the size of channel 0, type 8 gives code 3 with
  // the size of channel 1.
  switch (p.pipType) {
    case 0: case 2: case 4: case 9: case 12: *code = 2; break;
    case 1: case 3: case 5: case 8: case 13: *code = 3, channel = 1; break;
    case 6: case 7: *code = 7, channel = 2; break;
    case 10: *code = 10, channel = 3; break;
    default: *code = 11;
  }
  *w = p.chWidth[channel];
  *h = p.chHeight[channel];
}

// Works out the next step and its window from the current layout, then sends it. p.zoom is written
// only after all the checks, so a refused command leaves the old window in place.
void CPlayVideo::ZoomStep(int command) {
  GUI_PLAYER& p = *player_;
  if (p.playerReady == 0) return AppDebug(-1, "[Error] ZoomStep error. wait player resoponse.\n");
  int w, h, code;
  Channel(&w, &h, &code);
  const int step = p.zoom.zoomStep;
  // A channel without a size stops the return to 1:1 as well, since this test comes before the
  // command is looked at.
  if (w == 0 || h == 0) {
    return AppDebug(-1, "[Error] ZoomStep size error. step:%d, pip:%d, w:%d, h:%d\n", step, code, w, h);
  }
  int next;
  switch (command) {
    case 0:
      if (step == 0) return AppDebug(-1, "[Error] ZoomStep size error. Set ZOOM_INIT. Already step is 1:1\n");
      next = 0;
      break;
    // The three steps form a ring: zooming in runs 0, 1, 2, 0 and zooming out runs 0, 2, 1, 0, so
    // zooming out from 1:1 lands on the largest zoom.
    case 1: next = (step + 1) % 3; break;
    case 2: next = (step + 2) % 3; break;
    default: return AppDebug(-1, "[Error] ZoomStep size error. Invalid Zoom command:%d\n", command);
  }
  // A channel smaller than the view has no zoom window.
  if (next != 0 && (w < kViewW || h < kViewH)) {
    return AppDebug(-1, "[Error] ZoomStep size error. step:%d, pip:%d, w:%d, h:%d\n", next, code, w, h);
  }
  CORMIRA_ZOOM& z = p.zoom;
  z.zoomStep = next;
  z.pip = code;
  Geometry(next, w, h, &z);
  AppDebug(0, "%s ------> Zoom %d Request.(x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d)\n", m_name, next, z.x, z.y, z.sw, z.sh,
           z.dw, z.dh);
  Redraw(GUI_COMPONENT_IMAGE, kPlayZoomBackground);
  Redraw(GUI_COMPONENT_STRING, kPlayTimeText);
  GuiZoomCommand(GUI_MSG_ID_UI_PLAYER_ZOOM, z);
}

// Enters zoom mode directly at a given step. An out-of-range step becomes 1:1, and at 1:1 the size
// of the channel is not checked, because Geometry then needs no room around the view.
void CPlayVideo::ZoomModeEnter(int step) {
  GUI_PLAYER& p = *player_;
  if (p.playerReady == 0) return AppDebug(-1, "[Error] ZoomModeEnter error. wait player resoponse.\n");
  if (step > 2 || step < 0) step = 0;
  int w, h, code;
  Channel(&w, &h, &code);
  if (step != 0 && (w < kViewW || h < kViewH)) {
    return AppDebug(-1, "[Error] ZoomStep size error. step:%d, pip:%d, w:%d, h:%d\n", step, code, w, h);
  }
  // Set before PlayVideoOn runs, so that IsZoom already answers 1 there.
  zoomMode_ = 1;
  p.zoom.zoomStep = step;
  p.zoom.pip = code;
  Geometry(step, w, h, &p.zoom);
  AppDebug(0, "%s ------> Zoom Enter %d Request.\n", m_name, step);
  GuiZoomCommand(GUI_MSG_ID_UI_PLAYER_ZOOM, p.zoom);
  PlayVideoOn();
}

// Always resets the zoom record to 1:1 for the current layout. With send below 1 that is all:
// cormira is not told and PlayVideoOn is not called, so the caller must see to the rest.
void CPlayVideo::ZoomModeExit(int send) {
  GUI_PLAYER& p = *player_;
  int w, h, code;
  Channel(&w, &h, &code);
  zoomMode_ = 0;
  p.zoom.zoomStep = 0;
  p.zoom.pip = code;
  Geometry(0, w, h, &p.zoom);
  if (send < 1) return AppDebug(0, "%s ------> Zoom Exit.\n", m_name);
  AppDebug(0, "%s ------> Zoom Exit 1X Request.\n", m_name);
  GuiZoomCommand(GUI_MSG_ID_UI_PLAYER_ZOOM, p.zoom);
  PlayVideoOn();
}

// Pans by 48 pixels, clamped to the source picture; a pan from its edge is
// refused.
void CPlayVideo::ZoomModeMove(int direction) {
  // A reference to the kept record: the pan changes x or y in place, and the next pan starts from
  // there. A refused pan returns before the send.
  CORMIRA_ZOOM& z = player_->zoom;
  if (z.zoomStep == 0) {
    return AppDebug(-1, "[Error] ZoomModeMove step error(%d).1X don't support zoom(%d).\n", z.zoomStep, direction);
  }
  if (z.sw == 0 || z.sh == 0) {
    return AppDebug(-1, "[Error] ZoomModeMove size error. step:%d, pip:%d, w:%d, h:%d\n", z.zoomStep, z.pip, z.sw,
                    z.sh);
  }
  AppDebug(0, "ZoomModeMove step:%d,width:%d,height:%d, offset x:%d,y:%d,dw:%d,dh:%d\n", z.zoomStep, z.sw, z.sh, z.x,
           z.y, z.dw, z.dh);
  // Two ids pan each way, and both are handled alike.
  switch (direction) {
    case 2123:
    case 2211:
      if (z.y <= 0) return AppDebug(0, "ZoomModeMove. up refused(y:%d)\n", z.y);
      // Near the edge the step is cut short: from y 30 the window goes to 0, not to -18.
      z.y = z.y - kPan > 0 ? z.y - kPan : 0;
      break;
    case 2122:
    case 2210:
      if (z.sh <= z.y + kViewH) return AppDebug(0, "ZoomModeMove. down refused(y:%d)\n", z.y);
      // The lowest position is sh - 320. With a 1080-line source at step 2, y starts at 380; seven
      // presses reach 716, the eighth stops at 760 and the ninth is refused.
      z.y = z.y + kPan < z.sh - kViewH ? z.y + kPan : z.sh - kViewH;
      break;
    case 2124:
    case 2212:
      if (z.x <= 0) return AppDebug(0, "ZoomModeMove. left refused(x:%d)\n", z.x);
      z.x = z.x - kPan > 0 ? z.x - kPan : 0;
      break;
    case 2125:
    case 2213:
      if (z.sw <= z.x + kViewW) return AppDebug(0, "ZoomModeMove. right refused(x:%d)\n", z.x);
      z.x = z.x + kPan < z.sw - kViewW ? z.x + kPan : z.sw - kViewW;
      break;
    default: return AppDebug(-1, "[Error] ZoomModeMove direction error(%d).\n", direction);
  }
  AppDebug(0, "%s ------> Zoom %d Request.(x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d)\n", m_name, z.zoomStep, z.x, z.y, z.sw,
           z.sh, z.dw, z.dh);
  GuiZoomCommand(GUI_MSG_ID_UI_PLAYER_ZOOM, z);
  Redraw(GUI_COMPONENT_IMAGE, kPlayZoomBackground);
  Redraw(GUI_COMPONENT_STRING, kPlayTimeText);
}

// Moves to the next layout and starts the play state and the zoom afresh, as the new layout may
// show another channel of a different size.
void CPlayVideo::PIPTypeChange() {
  GUI_PLAYER& p = *player_;
  if (p.playerReady == 0) return AppDebug(-1, "[Error] PIPTypeChange error. wait player resoponse.\n");
  if (p.playChNum <= 1) return AppDebug(-1, "[Error] PIPTypeChange error. channel is not 2(%d)\n", p.playChNum);
  int next = p.pipType;
  // Only 2, 3, 7 and 10 are ever chosen as the next layout. Two channels alternate between 2 and
  // 3, three run 2, 3, 7, 2, and four run 2, 3, 7, 10, 2.
  switch (p.pipType) {
    case 0: case 2: case 4: case 9: case 12: next = 3; break;
    case 1: case 5: case 6: case 8: case 10: case 11: case 13: next = 2; break;
    case 3: next = p.playChNum == 2 ? 2 : 7; break;
    case 7: next = p.playChNum > 3 ? 10 : 2; break;
    default: break;  // above 13: kept
  }
  if (p.playStatus != 1) {
    p.playStatus = 1;
    KillTimer(GUI_TIMER_ID_PLAY_EXIT);
    Redraw(GUI_COMPONENT_IMAGE, kPlayPlayPause);
  }
  p.playSpeed = 1;
  p.currTime = p.totalTime = 0;
  CORMIRA_ZOOM& z = p.zoom;
  // The old window belongs to the former channel. Step 0 makes ZoomModeMove refuse until ZoomStep
  // or ZoomModeEnter has worked out a window from the new pipType.
  z.zoomStep = 0;
  z.x = z.y = z.sw = z.sh = z.dw = z.dh = 0;
  z.lw = kViewW, z.lh = kViewH;
  p.pipType = next;
  AppDebug(0, "%s ------> pipType %d Request.(ch:%d)\n", m_name, next, p.playChNum);
  GuiParamCommand(GUI_MSG_ID_UI_PLAYER_PIP_TYPE, next);
  Redraw(GUI_COMPONENT_IMAGE, kPlayBackground);
  Redraw(GUI_COMPONENT_STRING, kPlayTimeText);
  Redraw(GUI_COMPONENT_IMAGE, kPlayProgress);
  // From here ZoomStep, ZoomModeEnter and another layout change are refused until the player has
  // answered.
  p.playerReady = 0;
}
