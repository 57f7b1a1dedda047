// The sound card's mixer: the simple mixer of ALSA's card "default", through
// which the speaker's line-out volume, the microphone's capture path and
// single switches are set.
//
// One mixer handle serves the whole process: opened on first use and kept
// open, closed after any failure so that the next call opens it afresh.
// The state machine, the interface thread and the prompt player call these
// functions at once, so every call on the handle (the open on demand, the
// element look-up, the set and the close after a failure) runs under one
// lock.
//
// Each returns 0 on success or an error code: 2 open, 3 attach, 4
// register, 5 load, 6 element not found, 7 range or switch failure, 8 set
// failure.
#pragma once

// Mixer types of SetAlsaMixerVolume and SetAlsaVolume.
constexpr int ALSA_TYPE_MIC = 0;
constexpr int ALSA_TYPE_SPEAKER = 2;

int SetAlsaMixerOpen();
// "[ALSA] snd_mixer close !!!!", the handle closed.
int SetAlsaMixerClose();
// Type 0: the microphone path (on for a volume above 0, else off); any
// other type: the speaker's "lineout volume" at volume percent of its range.
int SetAlsaMixerVolume(int type, long volume);
// Types 0 (microphone) and 2 (speaker) go to SetAlsaMixerVolume; any other
// type returns 1 and touches nothing.
int SetAlsaVolume(int type, long volume);
// The switch of element: type 0 its capture switch, any other type its
// playback switch; on when on is nonzero.
int SetAlsaMixerMute(int type, const char* element, int on);
// Type 0 returns 1; any other type sets the playback switch of "Line".
int SetAlsaMute(int type, int on);
