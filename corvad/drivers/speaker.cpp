/*
 * Keeps the user's level, the temporary level and the mute flag as separate atomics and writes the
 * resulting level to the ALSA mixer through Apply. Muting leaves the user's level stored, so
 * Unmute can bring it back. The temporary calls change what is heard but neither the user's level
 * nor the flag.
 */
#include "drivers/speaker.h"

#include "drivers/alsa_mixer.h"
#include "drivers/device_drv.h"

// The flag starts at 1, so this SetVolume runs through Unmute, which clears it.
CSpeaker::CSpeaker(int id, const char* name) : CPlainDriver(id, name, "BB_DEBUG_SPEAKER", 0) {
  DrvDebug(0, "%s, ID:%d, Dbg:%d\n", m_name, m_id, m_debugLevel);
  SetVolume(50);
}

int CSpeaker::Apply(int volume) { return SetAlsaVolume(ALSA_TYPE_SPEAKER, volume); }

void CSpeaker::Init() {
  m_mute = 1;
  m_volume = 50;
  m_tempVolume = 50;
  Unmute();
  int rc = Apply(50);
  DrvDebug(0, "SetVolume(%d). Volume - %d \n", rc, 50);
}

// The level is stored before Unmute runs, because Unmute reads it to decide and to write the
// mixer. SetVolume(0) goes through Mute and leaves the flag at 1.
int CSpeaker::SetVolume(int volume) {
  m_volume = volume;
  m_tempVolume = volume;
  if (volume < 1) {
    Mute();
  } else {
    Unmute();
  }
  int rc = Apply(volume);
  DrvDebug(0, "SetVolume(%d). Volume - %d \n", rc, volume);
  return rc;
}

// The flag stays as it was, so GetMute answers the same before and after.
int CSpeaker::SetVolumeWithoutMute(int volume) {
  m_volume = volume;
  m_tempVolume = volume;
  int rc = Apply(volume);
  DrvDebug(0, "SetVolumeWithoutMute(%d). Volume - %d \n", rc, volume);
  return rc;
}

int CSpeaker::Mute() {
  if (m_mute.load() != 0) {
    DrvDebug(0, "Mute. skip. already mute(%d).\n", m_mute.load());
    return 0;
  }
  int rc = Apply(0);
  m_mute = 1;
  DrvDebug(0, "Mute(%d). mute:%d\n", rc, m_mute.load());
  return 1;
}

// A stored level of 0 keeps the flag set, so a later SetVolume above 0 still finds something to
// unmute.
int CSpeaker::Unmute() {
  if (m_volume.load() > 0 && m_mute.load() != 0) {
    int rc = Apply(m_volume.load());
    m_mute = 0;
    DrvDebug(0, "Unmute(%d)\n", rc);
    return 1;
  }
  DrvDebug(0, "Unmute. skip. volume(%d) is zero or already unmute(%d)\n", m_volume.load(), m_mute.load());
  return 0;
}

void CSpeaker::TempMute() {
  int rc = Apply(0);
  DrvDebug(0, "TempMute(%d). mute:%d\n", rc, m_mute.load());
}

void CSpeaker::TempUnmute() {
  int rc = Apply(m_tempVolume.load());
  DrvDebug(0, "TempUnmute(%d)\n", rc);
}

// While muted, even an unchanged level is written again, since the line-out may be at 0. The new
// level must be stored before TempUnmute, which applies m_tempVolume.
int CSpeaker::SetTempVolume(int volume) {
  if (m_mute.load() != 0 || volume != m_tempVolume.load()) {
    m_tempVolume = volume;
    if (volume < 1) {
      TempMute();
    } else {
      TempUnmute();
    }
    int rc = Apply(volume);
    DrvDebug(0, "SetTempVolume(%d). Volume - %d \n", rc, volume);
  }
  return m_mute.load();
}

std::shared_ptr<CDriverBase> CreateSpeakerDriver() {
  auto d = std::make_shared<CSpeaker>(13, "Speaker Driver");
  d->Enable();
  speakerDrv.Set(d);
  return d;
}
