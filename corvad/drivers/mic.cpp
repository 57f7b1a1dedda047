/*
 * Keeps the wanted volume apart from what the ALSA mixer is told, and CreateMicDriver enables the
 * driver before publishing it through micDrv.
 */
#include "drivers/mic.h"

#include "drivers/alsa_mixer.h"
#include "drivers/device_drv.h"

CMic::CMic(int id, const char* name) : CPlainDriver(id, name, "BB_DEBUG_MIC", 0) {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  SetVolume(100);
}

void CMic::Init() { SetVolume(100); }

int CMic::SetVolume(int volume) {
  m_volume = volume;
  int rc = SetAlsaVolume(ALSA_TYPE_MIC, volume);
  DrvDebug(0, "SetVolume(%d). Volume - %d \n", rc, volume);
  return rc;
}

void CMic::Mute() {
  m_mute = 1;
  // m_volume is left alone here, so Unmute can restore it: after SetVolume(60), Mute sends 0 and
  // Unmute sends 60.
  int rc = SetAlsaVolume(ALSA_TYPE_MIC, 0);
  DrvDebug(0, "Mute(%d)\n", rc);
}

void CMic::Unmute() {
  m_mute = 0;
  int rc = SetAlsaVolume(ALSA_TYPE_MIC, m_volume.load());
  DrvDebug(0, "Unmute(%d)\n", rc);
}

std::shared_ptr<CDriverBase> CreateMicDriver() {
  auto d = std::make_shared<CMic>(14, "Mic Driver");
  d->Enable();
  micDrv.Set(d);
  return d;
}
