// The player wrapper: cormira's only contact with the media player. It owns
// the one player handle, turns the process layer's requests into player
// calls, builds the display layout of a picture-in-picture type and hands
// the player's events to the process's own queue (3000).
#pragma once
#include <cstdint>

#include "media/vrkplayer.h"
#include "records/cormira.h"

// Results: 1 success / 0 failure where a line says so; elsewhere the
// player's result (0 success) or -1 without a handle.
int PLAYER_VP_Init();  // 1, or 0 when no handle was made
void PLAYER_VP_DeInit();
int PLAYER_VP_SetParam(const char (*paths)[64], int count, int picture);
int PLAYER_VP_SetDisplay(int count, int type);  // 1
int PLAYER_VP_Play(int count, int type, int display);
int PLAYER_VP_Stop();
int PLAYER_VP_Pause();
int PLAYER_VP_Resume();
int PLAYER_VP_Reset();
int PLAYER_VP_Seek(int position);
int PLAYER_VP_FF(int type, int duration, int sync);
int PLAYER_VP_Rewind(int type, int duration, int sync);
int PLAYER_VP_GetLen(int* out);  // 1 with the length, 0 on error
int PLAYER_VP_GetPos(int* out);  // 0 with the position, 1 on error
int PLAYER_VP_Zoom(const CORMIRA_ZOOM& zoom);  // 1
int PLAYER_VP_Capture(const char* path, int value);
void PLAYER_VP_GetThumbnail(const void* request, int length);
int PLAYER_VP_GetInfo(int count, int* channels, int* widths, int* heights, int* total);  // 1, or 0
void PLAYER_VP_Cb(VRKPLAYER_HANDLE handle, void* user, int track, int event, int64_t value);
void PLAYER_VP_RawCallback(void* data, int size);

// The size of the frame request of message 3020, and its flag byte.
constexpr int PLAYER_VP_THUMB_REQUEST = 184;
constexpr int PLAYER_VP_THUMB_FLAG = 172;
