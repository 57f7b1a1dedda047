// The speaker: the user's volume (0 to 100), a mute flag, and the
// temporary volume that the prompt player raises for the length of a
// prompt without touching the user's level. Every change goes to the
// mixer's "lineout volume"; a mixer failure is logged and the stored levels
// stay, so the next call tries again.
#pragma once
#include <atomic>

#include "drivers/driver_base.h"

class CSpeaker : public CPlainDriver {
 public:
  // Volume 50, not muted.
  CSpeaker(int id, const char* name);

  void Init() override;
  int SetVolume(int volume);
  int SetVolumeWithoutMute(int volume);
  // 1 when it muted, 0 when it was muted already.
  int Mute();
  // 1 when it unmuted, 0 when the volume is 0 or it was not muted.
  int Unmute();
  int GetVolume() const { return m_volume.load(); }
  int GetMute() const { return m_mute.load(); }
  // The line-out at 0 or at the temporary volume; no flag changes.
  void TempMute();
  void TempUnmute();
  // The level during a prompt; nothing happens when unmuted and already at
  // that level. Returns the mute flag.
  int SetTempVolume(int volume);

 private:
  int Apply(int volume);

  std::atomic<int> m_volume{0};
  std::atomic<int> m_mute{1};
  std::atomic<int> m_tempVolume{0};
};
