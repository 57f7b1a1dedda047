// The microphone: a volume (0 to 100) and a mute flag. The mixer only
// switches the capture path fully on (any volume above 0) or off.
#pragma once
#include <atomic>

#include "drivers/driver_base.h"

class CMic : public CPlainDriver {
 public:
  // Volume 100, not muted.
  CMic(int id, const char* name);

  void Init() override;
  int SetVolume(int volume);
  void Mute();
  void Unmute();
  int GetVolume() const { return m_volume.load(); }
  int GetMute() const { return m_mute.load(); }

 private:
  std::atomic<int> m_volume{0};
  std::atomic<int> m_mute{0};
};
