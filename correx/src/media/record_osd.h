// The line of text every recorded picture carries (maker and model, date
// and time, camera, temperature, supply voltage, CO2, speed and the last
// power-off cause), the GPS test page that replaces it on the front camera
// in GPS debug mode, and the image-tuning debug page. The recording
// pipeline asks for them through the overlay callbacks the media layer
// registers.
#pragma once
#include <cstddef>
#include <ctime>

#include "media/yuv_frame.h"
#include "records/correx_info.h"
#include "records/userdata.h"

// What the overlay is made from: the own record, the current sensor sample
// and the local time. The callbacks take them from the recorder's context.
struct RECORD_OSD_INPUT {
  CORREX_INFO info;
  USERDATA_RECORD sample;
  struct tm now;
};

// The power-off cause's text ("DC-OUT " ... "RESET "), "" for other values.
const char* RECORD_OSD_OffReasonText(int offReason);

// Writes the overlay line into out (at most size - 1 characters). Returns
// its length.
int RECORD_OSD_MakeLine(const RECORD_OSD_INPUT& in, char* out, size_t size, int rear, int temperatureOn,
                        int offReason);
// The same over the recorder's context (the local time now).
int RECORD_OSD_MakeString(char* out, int size, int rear, int unused, int temperatureOn, int offReason);

// The GPS test page, line by line (7 lines of at most 127 characters).
int RECORD_OSD_MakeGpsPage(const RECORD_OSD_INPUT& in, char lines[7][128]);

// Draws the line (or, on the front camera in GPS debug mode, the GPS test
// page) into frame.
int RECORD_OSD_DrawLine(const RECORD_OSD_INPUT& in, YUV_FRAME* frame, int rear, int width, int height,
                        int temperatureOn, int offReason);
int RECORD_OSD_DrawDateTime(YUV_FRAME* frame, int unused, int rear, int unused2, int width, int height,
                            int temperatureOn, int offReason);
// The image-tuning debug page: the lines of the file the option files name
// (Record_isp_get_file_to_read) under its path, then text
// in double size near the bottom (with the temperature when on).
int RECORD_OSD_DrawISPDebug(YUV_FRAME* frame, const char* text, int width, int height, int temperatureOn);
int RECORD_OSD_DrawCustom(YUV_FRAME* frame, const char* text, int x, int y, int a, int b);

// The overlay callbacks the media layer gives the pipeline.
int RECORD_VVR_FontOverlayCallBack(char* out, int size, int rear);
void RECORD_VVR_TextOverlayCallBack(YUV_FRAME* frame, int rear, int channel, int width, int height);
void RECORD_VVR_TextISPDebugCallBack(YUV_FRAME* frame, const char* text, int width, int height);
void RECORD_VVR_TextOPDDebugCallBack(YUV_FRAME* frame, const char* text, int x, int y, int a, int b);
// The overlay temperature flag (set at every encoder start from the record).
void RECORD_VVR_TextOverlay_TempOn(int on);

// The driver-assistance debug line of channel (0 or 1) into out, cut to
// size - 1 characters; channels above 1 give "". Returns the length.
int RECORD_VVR_ExtAdasDebugStr(char* out, int size, int channel);
