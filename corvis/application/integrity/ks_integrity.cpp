/*
 * Runs the recording checks on request and lets the user page through their result. Reload with a
 * kind runs the checks to completion while a waiting window is up, keeps their entries and opens
 * the summary; its buttons lead to ListOn, and the list's arrows to ListMove. Both copy one page
 * of entries_ into the row array that GetKSIntegrityUiList gives. Leaving goes through GotoBack or
 * GotoLive, which choose the way out by returnApp_, so SetStartApp must have been called before
 * then.
 */
#include "integrity/ks_integrity.h"

#include <cstring>

#include "app_common.h"
#include "builders/play_windows.h"
#include "builders/popup_windows.h"
#include "screen/app_switcher.h"

namespace {

constexpr int kX = kAppScreenX, kY = kAppScreenY, kW = kAppScreenW, kH = kAppScreenH;
// The screen sits in slot 9 but answers to the settings screen's id.
constexpr int kKsIntegrityId = 6;

// Used for the log alone: an id without a name, such as the row buttons from 3015 up, gives
// nullptr and no line is written.
const char* NameOf(int id) {
  switch (id) {
    case 3007: return "KS_INTEGRITY_CHANGE_BACK";
    case 3008: return "KS_INTEGRITY_CHANGE_ENTER";
    case 3009: return "KS_INTEGRITY_DELETE_BACK";
    case 3010: return "KS_INTEGRITY_DELETE_ENTER";
    case 3011: return "KS_INTEGRITY_LIST_ID_LIVE";
    case 3012: return "KS_INTEGRITY_LIST_ID_BACK";
    case 3013: return "KS_INTEGRITY_LIST_ID_UP";
    case 3014: return "KS_INTEGRITY_LIST_ID_DOWN";
    default: return nullptr;
  }
}

}  // namespace

CKSIntegrity::CKSIntegrity(int, const char* name, void* surface, void** fonts)
    : AppScreen(kKsIntegrityId, name, "BB_DEBUG_KSINTEGRITY", surface, fonts, true) {}

CKSIntegrity::~CKSIntegrity() { Destroy(); }

void CKSIntegrity::Exit() {
  AppDebug(0, "Exit\n");
  exited_ = true;
  window_.reset();
  // Swapping with an empty vector gives the memory back, which clear() would not: a full report of
  // 30000 entries of 132 bytes holds 3,960,000 bytes.
  std::vector<KS_INTEGRITY_ENTRY>().swap(entries_);
  counts_ = {};
  first_ = 0;
}

void CKSIntegrity::Reload() { exited_ = false; }

// Kind 1 runs the deletion check, 2 the change check and 3 both. They run inside this call, so the
// waiting window goes up first and the summary only follows when they are done.
void CKSIntegrity::Reload(int kind) {
  AppDebug(0, "Reload. type:%d\n", kind);
  counts_ = {};
  entries_.clear();
  first_ = 0;
  Show(GuiComCreateKSIntegrityPrepareWnd(surface_, fonts_, kX, kY, kW, kH, kind));
  int deleted = 0, changed = 0;
  if (kind == 1 || kind == 3) {
    counts_ = KsDeleteCheck(&entries_, this);
    // Kept in a local because with kind 3 the change check overwrites counts_, and the summary
    // needs both failure counts.
    deleted = counts_.fail;
  }
  if (kind == 2 || kind == 3) {
    // The list shows one check: the change check's entries replace the
    // deletion check's.
    entries_.clear();
    first_ = 0;
    counts_ = KsChangeCheck(&entries_, this);
    changed = counts_.fail;
  }
  Show(GuiComCreateKSIntegrityReportWnd(surface_, fonts_, kX, kY, kW, kH, kind, changed, deleted));
  exited_ = false;
}

// Rows past the last entry are blanked, so a short last page shows nothing left over from the page
// before.
void CKSIntegrity::FillRows() {
  KS_INTEGRITY_UI_ITEM* rows = GetKSIntegrityUiList();
  for (int i = 0; i < kKsIntegrityRows; ++i) {
    const size_t at = static_cast<size_t>(first_ + i);
    rows[i] = {};
    if (at < entries_.size()) {
      std::memcpy(rows[i].name, entries_[at].name, sizeof rows[i].name);
      rows[i].status = entries_[at].state;
    }
  }
}

void CKSIntegrity::ListOn(int kind) {
  first_ = 0;
  FillRows();
  Show(GuiComCreateKSIntegrityWnd(surface_, fonts_, kX, kY, kW, kH, kind));
}

// Moves by whole pages, so first_ stays a multiple of the page size. With 12 entries and five rows
// it takes the values 0, 5 and 10; at 10 a further step down is ignored because 10 + 5 is not
// below 12.
void CKSIntegrity::ListMove(int id) {
  const int count = static_cast<int>(entries_.size());
  if (id == 3013 && first_ >= kKsIntegrityRows) {
    first_ -= kKsIntegrityRows;
  } else if (id == 3014 && first_ + kKsIntegrityRows < count) {
    first_ += kKsIntegrityRows;
  } else {
    return;
  }
  FillRows();
  if (!window_) return;
  for (int i = 0; i < kKsIntegrityRows; ++i) window_->Update(GUI_COMPONENT_BUTTON, 3015 + i);
}

void CKSIntegrity::GotoBack() {
  if (returnApp_ == GUI_APP_LIST_SETTING) {
    Exit();
    GotoSettingAppFromKSIntegrity();
    return;
  }
  // Shown before Exit, which drops the window again, so that window_ is empty once the screen is
  // left.
  Show(GuiComCreateRecordingStartWnd(surface_, fonts_, kX, kY, kW, kH));
  Exit();
  GotoRecordingtAppFromKSIntegrity();
}

void CKSIntegrity::GotoLive() {
  if (returnApp_ != GUI_APP_LIST_SETTING) return GotoBack();
  Exit();
  GotoSettingAppLiveFromKSIntegrity();
}

void CKSIntegrity::onMouseEvent(MOUSE_MESSAGE mouse) {
  if (!TouchReleased(mouse)) return;
  if (!window_) return;
  // The id is taken before acting on it, since the actions below may replace or destroy window_.
  const int hit = window_->onMouseEvent(mouse);
  if (const char* name = NameOf(hit)) AppDebug(1, "Event : %s\n", name);
  switch (hit) {
    case 3007: case 3009: case 3012: return GotoBack();
    case 3008: return ListOn(2);
    case 3010: return ListOn(1);
    case 3011: return GotoLive();
    case 3013: case 3014: return ListMove(hit);
    default: return;
  }
}

void CKSIntegrity::onKeyEvent(KEY_MESSAGE key) {
  if (!Exited("onKeyEvent")) LogKey(key);
}

void CKSIntegrity::onTimerEvent(TIMER_MESSAGE timer) {
  if (Exited("onTimerEvent")) return;
  AppDebug(-1, "TIMER event : Not used TIMER event - %ld\n", static_cast<long>(timer.timerId));
}

void CKSIntegrity::onUserEvent(USER_MESSAGE user) {
  if (!Exited("onUserEvent")) LogNotice(user);
}

CApplicationBase* MakeKSIntegrityApp(int id, const char* name, SDL_Surface* surface, TTF_Font** fonts) {
  return new CKSIntegrity(id, name, surface, reinterpret_cast<void**>(fonts));
}
