/*
 * Formats the text laid over recorded pictures and draws it into YUV frames. The registered
 * callbacks come in at the bottom of the file, add the temperature flag and the power-off cause,
 * and pass on to the public functions. Those take one copy of the record, sample and clock through
 * CurrentInput, so the formatting itself needs no lock. RECORD_OSD_MakeLine and
 * RECORD_OSD_MakeGpsPage work from that copy alone, and Draw puts the finished strings into the
 * frame in single or double size. The context lock guards the shared record and sample, while the
 * temperature flag is an atomic of its own.
 */
#include "media/record_osd.h"

#include <algorithm>
#include <cstdarg>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "board/board.h"
#include "media/app_font.h"
#include "media/record_media_internal.h"
#include "record_context.h"
#include "record_options.h"
#include "timer/timer.h"

namespace {

constexpr const char* kOsdModel = "KT-71A";
constexpr uint16_t kWhite = 0xffff;

// Atomic, so the callbacks can read it without taking the context lock.
std::atomic<int> g_tempOn{0};

// Appends to a bounded line, never past its end.
class Line {
 public:
  // Terminates the buffer at once, so a Line that gets no text is still a valid empty string. With
  // size 0 the buffer is not touched.
  Line(char* out, size_t size) : out_(out), size_(size) {
    if (size_ > 0) out_[0] = '\0';
  }
  void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (size_ == 0 || len_ + 1 >= size_) return;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(out_ + len_, size_ - len_, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, not what fitted, so the sum is clamped. With size 10
    // and 6 characters present, adding 8 writes 3 and gives min(9, 14) = 9; further calls then
    // return at the first check.
    if (n > 0) len_ = std::min(size_ - 1, len_ + static_cast<size_t>(n));
  }
  int Length() const { return static_cast<int>(len_); }

 private:
  char* out_;
  size_t size_;
  size_t len_ = 0;
};

// Either of bits 2 and 3 in status is enough for the speed to count as valid.
bool GpsSpeedValid(const USERDATA_RECORD& s) { return (s.status & 0x0C) != 0; }
bool Co2Valid(const USERDATA_RECORD& s) { return (s.status & 0x10) != 0; }

// Record and sample are copied under one lock, so they belong to the same moment. The clock is
// read after the lock is released; if that fails the zeroed time prints as 1900/01/00 00:00:00.
RECORD_OSD_INPUT CurrentInput() {
  RECORD_OSD_INPUT in;
  {
    auto lock = RecordContextLock();
    in.info = RecordCtx().info;
    in.sample = RecordCtx().userData;
  }
  if (Clock_GetSystemTimeTM(&in.now) != 0) std::memset(&in.now, 0, sizeof in.now);
  return in;
}

void Draw(YUV_FRAME* frame, const char* text, int x, int y, bool twice) {
  APP_FONT_POS pos{x, y, kWhite};
  if (twice) {
    AppFontDraw_YUV_Double(frame, text, pos);
  } else {
    AppFontDraw_YUV(frame, text, pos);
  }
}

}  // namespace

const char* RECORD_OSD_OffReasonText(int offReason) {
  static const char* const kTexts[] = {"DC-OUT ",  "KEY-OFF ", "ACC-OFF ",  "LOW-VOLT ", "HIGH-TEMP ", "TIME-OFF ",
                                       "ACC-IN ",  "ACC-OUT ", "REAR-IN ",  "REAR-OUT ", "ERROR ",     "RESET "};
  // Causes count from 1, so 4 reads index 3, "LOW-VOLT ". The range check keeps other values away
  // from the table.
  return offReason >= 1 && offReason <= 12 ? kTexts[offReason - 1] : "";
}

// Each part brings its own trailing space, so optional parts can drop out without disturbing their
// neighbours. When out is too small the end of the line is lost first, which is where the
// power-off cause stands.
int RECORD_OSD_MakeLine(const RECORD_OSD_INPUT& in, char* out, size_t size, int rear, int temperatureOn,
                        int offReason) {
  Line l(out, size);
  const USERDATA_RECORD& s = in.sample;
  const struct tm& t = in.now;
  l.Add(" [TAVENOR %s V%d.%d%d] ", kOsdModel, 1, 0, 0);
  l.Add("%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  l.Add("%c ", rear ? 'R' : 'F');
  if (temperatureOn) l.Add("%d'C ", s.temperature);
  // The voltage is held in tenths: 124 prints as 12.4V.
  l.Add("%02.1fV ", s.voltage / 10.0);
  if (Co2Valid(s)) l.Add("%5dPPM ", static_cast<int>(s.co2));
  if (GpsSpeedValid(s)) {
    // The sample's speed is in km/h. Unit 1 converts it and drops the fraction, so 100 prints as
    // 062MI/H; unit 2 leaves the speed out, and other values print km/h.
    if (in.info.speedUnit == 1) {
      l.Add("%03dMI/H ", static_cast<int>(s.speed * 0.621371));
    } else if (in.info.speedUnit != 2) {
      l.Add("%03dKM/H ", s.speed);
    }
  }
  // In GPS debug mode RECORD_OSD_DrawLine shows the test page on the front camera, so a drawn line
  // has this part on the rear ones. RECORD_OSD_MakeString adds it for both.
  if (in.info.gpsSense) {
    l.Add(" SATE:%d,MAX:%d,SNR:%d ", static_cast<int>(s.snrTotal), static_cast<int>(s.snrStrongest),
          static_cast<int>(s.snrAverage));
  }
  l.Add("%s", RECORD_OSD_OffReasonText(offReason));
  return l.Length();
}

int RECORD_OSD_MakeString(char* out, int size, int rear, int, int temperatureOn, int offReason) {
  // The size must be positive before the cast below, as a negative one would become a huge size_t.
  if (out == nullptr || size <= 0) return 0;
  return RECORD_OSD_MakeLine(CurrentInput(), out, static_cast<size_t>(size), rear, temperatureOn, offReason);
}

int RECORD_OSD_MakeGpsPage(const RECORD_OSD_INPUT& in, char lines[7][128]) {
  // The sample is copied out of the packed record before use.
  GPS_SENSITIVITY g;
  // The sort further down reorders this copy, so the caller's sample keeps its order.
  std::memcpy(&g, &in.sample.gpsSensitivity, sizeof g);
  const struct tm& t = in.now;
  const bool fix = g.state == 2;
  std::snprintf(lines[0], 128, "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  const char* type = g.fixType == 2 ? "2D" : g.fixType == 3 ? "3D" : "NO";
  std::snprintf(lines[1], 128, "Speed : %d[%s], HDOP : %2.2f", static_cast<int>(g.speed), type, g.hdop);
  if (fix) {
    // A negative time counts as 0. 135 seconds prints as 2 MIN 15 SEC.
    int ttff = std::max(0, static_cast<int>(g.ttff));
    std::snprintf(lines[2], 128, "TTFF : %d MIN %02d SEC", ttff / 60, ttff % 60);
  } else {
    std::snprintf(lines[2], 128, "TTFF : 0 MIN 00 SEC");
  }
  // Strongest first, over the satellites in use, each with its number.
  const int used = std::clamp(static_cast<int>(g.satCount), 0, 30);
  // After pass i, entry i holds the highest level of those left. Levels and numbers are swapped
  // together, or a level would be shown with another satellite's number. Levels 20, 35, 30 become
  // 35, 20, 30 and then 35, 30, 20.
  for (int i = 0; i < used; i++)
    for (int k = i + 1; k < used; k++)
      if (g.snr[k] > g.snr[i]) {
        std::swap(g.snr[k], g.snr[i]);
        std::swap(g.satNum[k], g.satNum[i]);
      }
  std::snprintf(lines[3], 128, "Satellite : %d, MAX : %d[%d]", used, static_cast<int>(g.snr[0]),
                static_cast<int>(g.satNum[0]));
  // Summed in 64 bits: the levels come from the sample as it arrived.
  const int avg = static_cast<int>((int64_t{g.snr[0]} + g.snr[1] + g.snr[2] + g.snr[3] + g.snr[4]) / 5);
  std::snprintf(lines[4], 128, "AVG : %d[%d %d %d %d %d]", avg, static_cast<int>(g.snr[0]), static_cast<int>(g.snr[1]),
                static_cast<int>(g.snr[2]), static_cast<int>(g.snr[3]), static_cast<int>(g.snr[4]));
  for (int row = 0; row < 2; row++) {
    Line l(lines[5 + row], 128);
    // The rows hold entries 0 to 7 and 8 to 14, cut at the number in use. With 10 satellites the
    // second row shows entries 8 and 9; with 5 its loop does not run and the row stays an empty
    // string.
    const int from = row == 0 ? 0 : 8, to = std::min(row == 0 ? 8 : 15, used);
    for (int i = from; i < to; i++) l.Add("%02d, ", static_cast<int>(g.snr[i]));
  }
  return 7;
}

int RECORD_OSD_DrawLine(const RECORD_OSD_INPUT& in, YUV_FRAME* frame, int rear, int width, int height,
                        int temperatureOn, int offReason) {
  if (frame == nullptr) return -1;
  if (rear || !in.info.gpsSense) {
    char text[256];
    RECORD_OSD_MakeLine(in, text, sizeof text, rear, temperatureOn, offReason);
    // Places the line relative to the picture: 1920 by 1080 gives x 448 and y 1048.
    Draw(frame, text, width / 2 - 512, height - 32, false);
    return 0;
  }
  char lines[7][128];
  RECORD_OSD_MakeGpsPage(in, lines);
  static const int kY[7] = {50, 130, 210, 290, 370, 450, 530};
  for (int i = 0; i < 7; i++) Draw(frame, lines[i], 50, kY[i], true);
  return 0;
}

int RECORD_OSD_DrawDateTime(YUV_FRAME* frame, int, int rear, int, int width, int height, int temperatureOn,
                            int offReason) {
  return RECORD_OSD_DrawLine(CurrentInput(), frame, rear, width, height, temperatureOn, offReason);
}

// The file is opened and read anew on each call, so an edit to it shows in the next picture drawn.
// If it cannot be opened, the bottom text is still drawn and the result is 0.
int RECORD_OSD_DrawISPDebug(YUV_FRAME* frame, const char* text, int width, int height, int temperatureOn) {
  if (frame == nullptr) return -1;
  const std::string file = Record_isp_get_file_to_read();
  if (!file.empty() && file[0] == '/') {
    if (FILE* f = std::fopen(bb::board::Path(file).c_str(), "r")) {
      Draw(frame, file.c_str(), 10, 10, false);
      char line[64];
      int y = 10;
      while (std::fgets(line, sizeof line, f) != nullptr) {
        size_t n = std::strlen(line);
        // fgets keeps the newline when the line fitted. Without one, either the buffer was full or
        // the file ended.
        bool whole = n > 0 && line[n - 1] == '\n';
        if (whole) line[--n] = '\0';
        // The rest of a line longer than 63 characters is not shown.
        if (!whole) {
          // Reads on to the end of the long line; otherwise its rest would come back from the next
          // fgets and appear as a line of its own.
          int c;
          while ((c = std::fgetc(f)) != EOF && c != '\n') {
          }
        }
        y += 20;
        Draw(frame, line, 10, y, false);
        // Ends the page once a line has passed the picture's height. Lines start at y 30 in steps
        // of 20, so height 1080 ends it at y 1090, after 54 lines.
        if (y > height) break;
      }
      std::fclose(f);
    }
  }
  char bottom[160];
  if (temperatureOn) {
    // Copied out under the lock, so that formatting and drawing run without holding it.
    int temperature;
    {
      auto lock = RecordContextLock();
      temperature = RecordCtx().userData.temperature;
    }
    std::snprintf(bottom, sizeof bottom, "%s %d'C", text ? text : "", temperature);
  } else {
    std::snprintf(bottom, sizeof bottom, "%s", text ? text : "");
  }
  Draw(frame, bottom, 10, height - 40, true);
  return 0;
}

// Text is drawn in double size at the given place; the last two arguments are not used.
int RECORD_OSD_DrawCustom(YUV_FRAME* frame, const char* text, int x, int y, int, int) {
  if (frame == nullptr || text == nullptr) return -1;
  Draw(frame, text, x, y, true);
  return 0;
}

void RECORD_VVR_TextOverlay_TempOn(int on) { g_tempOn = on ? 1 : 0; }

int RECORD_VVR_FontOverlayCallBack(char* out, int size, int rear) {
  return RECORD_OSD_MakeString(out, size, rear, 0, g_tempOn, RecordGetOffReason());
}

void RECORD_VVR_TextOverlayCallBack(YUV_FRAME* frame, int rear, int, int width, int height) {
  RECORD_OSD_DrawDateTime(frame, 0, rear, 0, width, height, g_tempOn, RecordGetOffReason());
}

void RECORD_VVR_TextISPDebugCallBack(YUV_FRAME* frame, const char* text, int width, int height) {
  RECORD_OSD_DrawISPDebug(frame, text, width, height, g_tempOn);
}

void RECORD_VVR_TextOPDDebugCallBack(YUV_FRAME* frame, const char* text, int x, int y, int a, int b) {
  RECORD_OSD_DrawCustom(frame, text, x, y, a, b);
}

// The Line is built before the channel is checked, so a channel outside 0 and 1 still leaves out
// as an empty string.
int RECORD_VVR_ExtAdasDebugStr(char* out, int size, int channel) {
  if (out == nullptr || size <= 0) return 0;
  Line l(out, static_cast<size_t>(size));
  if (channel > 1 || channel < 0) return 0;
  RECORD_OSD_INPUT in = CurrentInput();
  const VvrAdasView v = VvrAdasSnapshot();
  // A forced speed of 0 or more takes precedence over the GPS speed; a negative one means that
  // none is forced. Without either, dashes stand in for the number.
  if (v.forcedSpeed >= 0) {
    l.Add("[%s] %03dKM/H", v.model, v.forcedSpeed);
  } else if (GpsSpeedValid(in.sample)) {
    l.Add("[%s] %03dKM/H", v.model, in.sample.speed);
  } else {
    l.Add("[%s] ---KM/H", v.model);
  }
  const VvrAdasEntry& e = v.entry[channel];
  // Channel 0 lists the front functions, with TL only when v.tlds is set. Channel 1 adds its RC
  // part when v.rcws is set and otherwise ends after the speed.
  if (channel == 0) {
    if (v.tlds) {
      l.Add(" ADAS%d LD:%d FC:%d FV:%d TL:%d - %03dms", e.active, e.ldws, e.fcws, e.fvsa, e.tlds, e.processMs);
    } else {
      l.Add(" ADAS%d LD:%d FC:%d FV:%d - %03dms", e.active, e.ldws, e.fcws, e.fvsa, e.processMs);
    }
  } else if (v.rcws) {
    l.Add(" ADAS%d RC:%d - %03dms", e.active, e.rcws, e.processMs);
  }
  return l.Length();
}
