// The draw callbacks the builders attach to components whose look depends
// on live data. A window calls one in place of its own drawing, with its
// surface and fonts, its own copy of the component's record (which the
// callback may change: the animations step their frame, the microphone and
// play/pause buttons their event), the drawing state (below 10 normal, 10
// and above pressed unless said otherwise) and the push flag (nonzero: push
// the component's area when done). The result is not used.
#pragma once
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#define GUI_DRAW_CALLBACK(name) int name(SDL_Surface* s, TTF_Font** f, void* record, int state, int push)

// Animations: upgrade icon frames 332-339 (or 348-355 from the upgrade
// folder), counted in the pressed-image field; power-on button 330/331.
GUI_DRAW_CALLBACK(GuiComUpgradeProgressUpdate);
GUI_DRAW_CALLBACK(GuiComUpgradeModeUpgradeProgressUpdate);
GUI_DRAW_CALLBACK(GuiComPowerOnUpdate);
// Live menu buttons; the microphone shows and returns the audio recording
// setting's opposite (106 "Audio Off" while on, 107 "Audio On" while off).
GUI_DRAW_CALLBACK(GuiComLiveMenuBtn);
GUI_DRAW_CALLBACK(GuiComLiveMenuVoiceRec);
// Settings pages: arrows, list and item rows, the time fields, the system
// information lines and the ADAS calibration lines.
GUI_DRAW_CALLBACK(GuiComListSettingListUpDownUpdate);
GUI_DRAW_CALLBACK(GuiComListSettingItemUpDownUpdate);
GUI_DRAW_CALLBACK(GuiComListSettingListUpdate);
GUI_DRAW_CALLBACK(GuiComListSettingItemUpdate);
GUI_DRAW_CALLBACK(GuiComListSettingTimeSetUpdate);
GUI_DRAW_CALLBACK(GuiComSysInfoUpdate);
GUI_DRAW_CALLBACK(GuiComSettingWarningLive);
GUI_DRAW_CALLBACK(GuiComSettingWarningBonnet);
GUI_DRAW_CALLBACK(GuiComSettingWarningHorizon);
// Play list, playback and integrity windows.
GUI_DRAW_CALLBACK(GuiComPlayListTitleUpdate);
GUI_DRAW_CALLBACK(GuiComPlayListUpdate);
GUI_DRAW_CALLBACK(GuiComPlayListThumbUpdate);
GUI_DRAW_CALLBACK(GuiComPlayListScrollUpdate);
GUI_DRAW_CALLBACK(GuiComPlayListControlUpdate);
GUI_DRAW_CALLBACK(GuiComPlayListTypeUpdate);
GUI_DRAW_CALLBACK(GuiComPlayVideoUpdate);
GUI_DRAW_CALLBACK(GuiComPlayVideoTitleUpdate);
GUI_DRAW_CALLBACK(GuiComPlayVideoProgressUpdate);
GUI_DRAW_CALLBACK(GuiComPlayVideoPlayPauseUpdate);
GUI_DRAW_CALLBACK(GuiComKSIntegrityListUpDownUpdate);
GUI_DRAW_CALLBACK(GuiComKSIntegrityListUpdate);
GUI_DRAW_CALLBACK(GuiComKSIntegrityReportStrUpdate);
// Empty in this edition.
GUI_DRAW_CALLBACK(GuiComWaitProgresseUpdate);
GUI_DRAW_CALLBACK(GuiComGMTTime);
GUI_DRAW_CALLBACK(GuiComTimeSetUpdate);
GUI_DRAW_CALLBACK(GuiComFactoryMenuUpdate);

#undef GUI_DRAW_CALLBACK
