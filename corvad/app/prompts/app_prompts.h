// Voice prompts: the file of a prompt in the chosen language, and the
// requests through which corvad asks for prompts. Each request is judged
// at once (the quick power-off, voice prompts switched off, a speaker
// volume of 0) and handed to the prompt player, which plays what it was
// given later on its own thread. Around them: the waits, stops and queue
// deletions used around power-off and mode changes.
#pragma once

// The file of prompt id in the settings' language (1 English, 2 Chinese,
// 3 Japanese, any other value Korean), read at every call so a change
// applies to the next prompt; null for an id outside 0 to 190.
const char* GetWavPathByIndex(int id);

// The one gate of every request: 0 (refused, logged) during a quick
// power-off, or when the settings are loaded and the speaker volume or the
// voice guidance is off, unless the volume test runs; otherwise the prompts
// are queued (priority above 0: at the head) and the answer is 1.
int AppPlayWavRequest(int id1, int id2, int id3, int volume, int priority);

// The request family; each does nothing (0) for a volume of 0. AppPlayWav
// and AppPlayWavs play at the speaker's current volume.
int AppPlayWav(int id, int priority);
int AppPlayWavs(int id1, int id2, int id3, int priority);
int AppPlayWavVolume(int id, int volume, int priority);
int AppPlayWavsVolume(int id1, int id2, int id3, int volume, int priority);
int AppPlayWavFiles(int id1, int id2, int id3, int volume, int priority);

// At once and synchronously, past the queue and the gate (nothing while a
// prompt plays): a prompt at the speaker's volume; "turn_off.wav" (id 1
// only) without touching the volume.
void AppDirectPlayWav(int id);
void AppDirectPlayWav2(int id);
// True while prompts are queued or one plays.
bool AppPlayBusy();

// The waits and the stop; each mutes the speaker afterwards when mute is
// nonzero, and returns 1.
int AppPlayStopWait(int mute);                  // played out, at most 30 s
int AppPowerOffPlayStopWait(int mute);          // the same, polled every 10 ms
int AppPlayStopNoWait(int mute);                // queue cleared, player ended
int AppPlayStopWaitWithBatteryCheck(int mute);  // also ends when the supply goes
// Waits until a prompt has started (at most 200 ms); returns 1.
int AppPlayWait();
int AppPlayAutoMute(int on);

// Queue deletions by prompt id; the player's answer (-1 for an empty
// queue, else 1).
int AppDeleteWav(int id);
int AppDeleteAllWav(int id);
int AppDeleteRangeWav(int first, int last);
