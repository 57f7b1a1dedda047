/*
 * Sets the sound card's levels and switches through one process-wide handle. The public functions
 * take g_lock, and the volume and mute ones pass a small operation to WithElement, which opens the
 * mixer when needed, lends the operation an element id and closes the mixer when it returns an
 * error code. The helpers work on the shared handle without locking, so g_lock must be held around
 * them. Between calls a null handle means closed, and a non-null one is attached, registered and
 * loaded.
 */
#include "drivers/alsa_mixer.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <mutex>

#include "drivers/driver_base.h"

namespace {

std::mutex g_lock;  // every use of the handle, the open and the close included
snd_mixer_t* handle = nullptr;

void CloseLocked() {
  DrvPrint(DRV_RED "[ALSA] snd_mixer close !!!!" DRV_END "\n");
  if (handle != nullptr) snd_mixer_close(handle);
  // The null is what makes the next OpenLocked open afresh instead of using a closed handle.
  handle = nullptr;
}

int OpenLocked() {
  if (handle != nullptr) return 0;
  if (snd_mixer_open(&handle, 0) < 0) {
    handle = nullptr;
    return 2;
  }
  // The stages build on each other, so the first failure skips the rest and picks the code. The
  // half-prepared handle is then closed, or the early return above would take it for a usable one.
  int rc = 0;
  if (snd_mixer_attach(handle, "default") < 0) {
    rc = 3;
  } else if (snd_mixer_selem_register(handle, nullptr, nullptr) < 0) {
    rc = 4;
  } else if (snd_mixer_load(handle) < 0) {
    rc = 5;
  }
  if (rc != 0) CloseLocked();
  return rc;
}

// The element of that name (index 0), or null.
snd_mixer_elem_t* Find(snd_mixer_selem_id_t* sid, const char* name) {
  // Index and name are both overwritten, so one sid serves a whole series of look-ups. The element
  // found belongs to the handle and must not be used after a close.
  snd_mixer_selem_id_set_index(sid, 0);
  snd_mixer_selem_id_set_name(sid, name);
  return snd_mixer_find_selem(handle, sid);
}

// The microphone's capture path, element by element in this order.
enum MicSetting { kPlaybackSwitch, kCapture160, kCapture10 };
struct MicElement {
  const char* name;
  MicSetting setting;
};
constexpr MicElement kMicElements[] = {
    {"LADC input Mixer LINEINL", kPlaybackSwitch},
    {"ADC volume", kCapture160},
    {"ADC input gain control", kCapture10},
    {"AIF1 ADC timeslot 0 volume", kCapture160},
};

// The volume counts only as on or off: 1 and 100 both give switch 1 and levels 160, 10, 160, while
// 0 or less gives zeros. A failure returns at once and leaves the earlier elements as already set.
// Switching on sleeps twice, so g_lock is held for at least 20 ms.
int MicLocked(snd_mixer_selem_id_t* sid, long volume) {
  const bool on = volume > 0;
  for (const MicElement& e : kMicElements) {
    snd_mixer_elem_t* elem = Find(sid, e.name);
    if (elem == nullptr) {
      DrvPrint("[ALSA MIC] selem id find failed.........\n");
      return 6;
    }
    if (e.setting == kPlaybackSwitch) {
      if (snd_mixer_selem_set_playback_switch_all(elem, on ? 1 : 0) < 0) return 7;
      continue;
    }
    long value = on ? (e.setting == kCapture160 ? 160 : 10) : 0;
    if (snd_mixer_selem_set_capture_volume_all(elem, value) < 0) {
      DrvPrint("[ALSA MIC] %s set error........\n", e.name);
      return 8;
    }
    if (value == 160) ::usleep(10 * 1000);  // the codec takes the ADC level before the next step
  }
  return 0;
}

int SpeakerLocked(snd_mixer_selem_id_t* sid, long volume) {
  static const char kName[] = "lineout volume";
  snd_mixer_elem_t* elem = Find(sid, kName);
  if (elem == nullptr) {
    DrvPrint("[ALSA SPK] selem id find failed.........\n");
    return 6;
  }
  long min = 0, max = 0;
  if (snd_mixer_selem_get_playback_volume_range(elem, &min, &max) < 0) return 7;
  // Multiplying before dividing keeps the integer result from collapsing to 0: with a max of 31,
  // volume 50 gives 1550 / 100 = 15.
  if (snd_mixer_selem_set_playback_volume_all(elem, max * volume / 100) < 0) {
    DrvPrint("[ALSA SPK] %s set error........\n", kName);
    return 8;
  }
  return 0;
}

// Runs one element operation on the open mixer; a failure closes it.
template <class Op>
int WithElement(Op op) {
  if (int rc = OpenLocked(); rc != 0) return rc;
  snd_mixer_selem_id_t* sid = nullptr;
  if (snd_mixer_selem_id_malloc(&sid) < 0) {
    CloseLocked();
    return 6;
  }
  int rc = op(sid);
  // The id is freed on success and failure alike, before the handle may be closed.
  snd_mixer_selem_id_free(sid);
  if (rc != 0) CloseLocked();
  return rc;
}

}  // namespace

int SetAlsaMixerOpen() {
  std::lock_guard<std::mutex> lock(g_lock);
  return OpenLocked();
}

int SetAlsaMixerClose() {
  std::lock_guard<std::mutex> lock(g_lock);
  CloseLocked();
  return 0;
}

int SetAlsaMixerVolume(int type, long volume) {
  std::lock_guard<std::mutex> lock(g_lock);
  return WithElement([&](snd_mixer_selem_id_t* sid) {
    return type == ALSA_TYPE_MIC ? MicLocked(sid, volume) : SpeakerLocked(sid, volume);
  });
}

int SetAlsaVolume(int type, long volume) {
  if (type != ALSA_TYPE_MIC && type != ALSA_TYPE_SPEAKER) return 1;
  // The lock is left to SetAlsaMixerVolume; g_lock is not recursive, so taking it here too would
  // deadlock.
  return SetAlsaMixerVolume(type, volume);
}

int SetAlsaMixerMute(int type, const char* element, int on) {
  std::lock_guard<std::mutex> lock(g_lock);
  return WithElement([&](snd_mixer_selem_id_t* sid) {
    snd_mixer_elem_t* elem = Find(sid, element != nullptr ? element : "");
    if (elem == nullptr) return 6;
    bool capture = type == ALSA_TYPE_MIC;
    // An element without the wanted switch gives 7, which keeps 8 for a set that was tried and
    // failed. Either code makes WithElement close the mixer.
    if (capture ? !snd_mixer_selem_has_capture_switch(elem) : !snd_mixer_selem_has_playback_switch(elem)) return 7;
    int rc = capture ? snd_mixer_selem_set_capture_switch_all(elem, on != 0 ? 1 : 0)
                     : snd_mixer_selem_set_playback_switch_all(elem, on != 0 ? 1 : 0);
    return rc < 0 ? 8 : 0;
  });
}

int SetAlsaMute(int type, int on) {
  if (type == ALSA_TYPE_MIC) return 1;
  return SetAlsaMixerMute(2, "Line", on);
}
