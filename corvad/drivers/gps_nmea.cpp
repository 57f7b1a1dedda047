/*
 * Turns received text into numbers in two stages. FindSentence locates a tagged stretch in a raw
 * chunk, while NmeaAssembler takes characters one by one, verifies the checksum and has
 * ParseGPSMsg split the body into a zero-filled field table. The RMC, GSA and GSV parsers read
 * that table by index, so a field that was not sent reads as empty text and gives 0. A GSV cycle
 * builds up in the caller's GPS_GPGSV across calls until CalculateSNR reduces it to statistics and
 * empties it.
 */
#include "drivers/gps_nmea.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only the upper end is clamped: the callers build v from digits alone, so it cannot be negative.
int32_t Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }

// The digits at the start of s, as the receiver's whole numbers (hhmmss,
// ddmmyy, counts) are read.
int32_t LeadingNumber(const char* s) {
  int64_t v = 0;
  // The cap of 2^40 keeps v * 10 + 9 inside 64 bits however long the digit run is. It lies above
  // INT32_MAX, so a capped value still saturates.
  for (; IsDigit(*s); ++s) v = std::min<int64_t>(v * 10 + (*s - '0'), INT64_C(1) << 40);
  return Saturate(v);
}

// A field as a number; what is not a finite number reads 0.
float FieldFloat(const char* s) {
  // strtof also accepts "inf" and "nan" and returns infinity on overflow; the finite test turns
  // all of these into 0. Text without a number already gives 0.
  float v = std::strtof(s, nullptr);
  return std::isfinite(v) ? v : 0.0f;
}

double FieldDouble(const char* s) {
  double v = std::strtod(s, nullptr);
  return std::isfinite(v) ? v : 0.0;
}

// The minutes after the degree digits of a ddmm.mmmm field.
const char* After(const char* s, int digits) { return s + std::min<size_t>(std::strlen(s), static_cast<size_t>(digits)); }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  // The receiver's checksum is two upper-case hexadecimal characters.
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t ConvertStrToIntWithLength(const char* s, int n) {
  int64_t v = 0;
  for (int i = 0; i < n && IsDigit(s[i]); ++i) v = std::min<int64_t>(v * 10 + (s[i] - '0'), INT64_C(1) << 40);
  return Saturate(v);
}

int32_t ConvertFloatToInt(const char* s) {
  int64_t v = 0;
  for (; *s != '\0'; ++s) {
    // The point is skipped and does not end the number, so the scale of the result depends on how
    // many decimals were sent.
    if (IsDigit(*s)) v = std::min<int64_t>(v * 10 + (*s - '0'), INT64_C(1) << 40);
  }
  return Saturate(v);
}

int CheckSum(const char* s, char c) {
  char x = 0;
  for (; *s != '\0'; ++s) x = static_cast<char>(x ^ *s);
  // Both sides are char, so a sum of 0x80 or more compares equal whether char is signed or not.
  return x == c ? 0 : -1;
}

int ParseGPSMsg(const char* text, GPS_MESG* m) {
  // The zero fill ends each field and leaves the unsent ones empty, which lets the parsers read
  // fixed indices without checking count.
  std::memset(m, 0, sizeof *m);
  int field = 0;
  int len = 0;
  bool comma = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ',') {
      comma = true;
      if (++field >= GPS_MESG::kFields) return -1;  // a 51st field
      len = 0;
      continue;
    }
    // Checked before the store, so index 19 keeps its zero as the terminator. On failure m is left
    // partly filled.
    if (len >= GPS_MESG::kFieldSize - 1) return -1;  // a field of 20 characters
    m->field[field][len++] = *p;
  }
  m->count = static_cast<uint8_t>(field + 1);
  return comma ? 0 : -1;
}

int NmeaAssembler::ProcessGps(char c, GPS_MESG* m) {
  switch (m_state) {
    case 0:
      if (c == '$') {
        m_state = 1;
        m_index = 0;
        m_sumCount = 0;
      }
      return -1;
    case 1:
      if (c == '*') {
        m_body[m_index] = '\0';
        m_state = 2;
        return -1;
      }
      // At most 254 characters are stored, so the terminator written at "*" stays inside m_body.
      if (m_index + 1 >= kBodyMax) {  // the body would reach 255 characters
        m_state = 0;
        return -1;
      }
      m_body[m_index++] = c;
      return -1;
    default:
      m_sum[m_sumCount++] = c;
      if (m_sumCount < 2) return -1;
      // Back to waiting before the checks, so a sentence that fails any of them still leaves the
      // assembler ready for the next "$".
      m_state = 0;
      int hi = HexValue(m_sum[0]);
      int lo = HexValue(m_sum[1]);
      if (m_index == 0 || hi < 0 || lo < 0) return -1;
      if (CheckSum(m_body, static_cast<char>(hi * 16 + lo)) != 0) return -1;
      return ParseGPSMsg(m_body, m);
  }
}

int FindString(const char* buf, int len, const char* tag, GPS_STR_INFO* out) {
  const int tagLen = static_cast<int>(std::strlen(tag));
  // The bound leaves at least one byte after the tag, so memchr gets a positive length; a chunk no
  // longer than the tag is not searched.
  for (int i = 0; i < len - tagLen; ++i) {
    if (std::memcmp(buf + i, tag, static_cast<size_t>(tagLen)) != 0) continue;
    const void* star = std::memchr(buf + i + tagLen, '*', static_cast<size_t>(len - i - tagLen));
    if (star == nullptr) return 0;
    int at = static_cast<int>(static_cast<const char*>(star) - buf);
    // For "$GPGSA,A,3*1F" the star is at 10 and len is 13: 12 is still inside, and the length
    // becomes 13.
    if (at + 2 >= len) return 0;  // both checksum characters inside the chunk
    out->start = buf + i;
    out->length = at + 3 - i;
    return 1;
  }
  return 0;
}

GpsSentenceKind FindSentence(const char* buf, int len, GPS_STR_INFO* out) {
  static const struct {
    const char* tag;
    GpsSentenceKind kind;
  } kTags[] = {
      {"$GPRMC", GPS_SENTENCE_RMC}, {"$GNRMC", GPS_SENTENCE_RMC}, {"$GLRMC", GPS_SENTENCE_RMC},
      {"$GPGSA", GPS_SENTENCE_GSA}, {"$GNGSA", GPS_SENTENCE_GSA}, {"$GLGSA", GPS_SENTENCE_GSA},
      {"$GPGSV", GPS_SENTENCE_GSV}, {"$GNGSV", GPS_SENTENCE_GSV},
  };
  // The order of the table decides, not the position in the chunk: an RMC behind a GSV is still
  // the one returned.
  for (const auto& t : kTags) {
    if (FindString(buf, len, t.tag, out) == 1) return t.kind;
  }
  return GPS_SENTENCE_NONE;
}

int NmeaGPRMC(GPS_GPRMC* r, const GPS_MESG* m) {
  if (r == nullptr || m == nullptr) return 0;
  std::memset(r, 0, sizeof *r);
  const auto& f = m->field;
  // 123519 splits into 12, 35 and 19; reading stops at a decimal point, so fractions of a second
  // are dropped.
  int32_t hms = LeadingNumber(f[1]);
  r->hour = static_cast<uint8_t>(hms / 10000);
  r->minute = static_cast<uint8_t>(hms % 10000 / 100);
  r->second = static_cast<uint8_t>(hms % 100);
  r->valid = std::strcmp(f[2], "A") == 0 ? 1 : 0;

  r->latitudeRaw = FieldFloat(f[3]);
  // A point at index 4 means two degree digits: "3731.1234" gives 37 + 31.1234 / 60, about
  // 37.5187. Otherwise three are taken, as in "12701.5000", which gives 127.025.
  int latDigits = f[3][4] == '.' ? 2 : 3;
  r->latitude = static_cast<float>(ConvertStrToIntWithLength(f[3], latDigits)) + FieldFloat(After(f[3], latDigits)) / 60.0f;
  r->north = std::strcmp(f[4], "N") == 0 ? 1 : 0;
  r->latitudeSigned = ConvertStrToIntWithLength(f[3], 2) + FieldDouble(After(f[3], 2)) / 60.0;
  if (r->north == 0) r->latitudeSigned = -r->latitudeSigned;
  r->latitudeDigits = ConvertFloatToInt(f[3]);

  r->longitudeRaw = FieldFloat(f[5]);
  int lonDigits = f[5][4] == '.' ? 2 : 3;
  r->longitude = static_cast<float>(ConvertStrToIntWithLength(f[5], lonDigits)) + FieldFloat(After(f[5], lonDigits)) / 60.0f;
  r->east = std::strcmp(f[6], "E") == 0 ? 1 : 0;
  r->longitudeSigned = ConvertStrToIntWithLength(f[5], 3) + FieldDouble(After(f[5], 3)) / 60.0;
  if (r->east == 0) r->longitudeSigned = -r->longitudeSigned;
  r->longitudeDigits = ConvertFloatToInt(f[5]);

  float knots = FieldFloat(f[7]);
  if (knots < 0.0f) knots = 0.0f;
  // 2147483520 is the largest float below 2^31, so the cast only sees values that fit in int32_t.
  r->speedKnots = knots >= 2147483520.0f ? INT32_MAX : static_cast<int32_t>(knots);
  float kmh = knots * 1.852f;
  r->speedKmh = kmh < 255.0f ? static_cast<uint32_t>(kmh) : 255u;
  r->speed = static_cast<float>(r->speedKmh);
  r->course = FieldFloat(f[8]);

  // The lost leading zero does no harm: "010225" reads as 10225 and still splits into 1, 2 and 25.
  int32_t dmy = LeadingNumber(f[9]);
  r->day = static_cast<uint8_t>(dmy / 10000);
  r->month = static_cast<uint8_t>(dmy % 10000 / 100);
  r->year = static_cast<uint8_t>(dmy % 100);
  return r->valid;
}

GpsFix NmeaGPGSA(const GPS_MESG* m) { return {LeadingNumber(m->field[2]), FieldFloat(m->field[16])}; }

int NmeaGPGSV(GPS_GPGSV* gsv, GPS_SENSITIVITY* sens, const GPS_MESG* m) {
  int total = LeadingNumber(m->field[1]);
  int number = LeadingNumber(m->field[2]);
  // Sentence 1 starts a new cycle and drops what an unfinished one left. The satellite numbers can
  // stay, since only entries below count are read.
  if (number == 1) {
    std::memset(gsv->snr, 0, sizeof gsv->snr);
    gsv->count = 0;
  }
  for (int k = 1; k <= 4; ++k) {
    // Satellite k has its number in field 4k and its signal in field 4k + 3, so it needs 4k + 4
    // fields: a sentence with 8 fields holds one satellite.
    if (m->count < 4 * k + 4 || m->field[4 * k][0] == '\0') continue;
    if (gsv->count >= GPS_GPGSV::kMax) break;
    gsv->satellite[gsv->count] = LeadingNumber(m->field[4 * k]);
    gsv->snr[gsv->count] = static_cast<uint8_t>(std::min(LeadingNumber(m->field[4 * k + 3]), 255));
    ++gsv->count;
  }
  if (number != total) return 0;
  int n = std::min(gsv->count, 30);
  sens->satCount = n;
  // All 30 entries are written, so none from a longer earlier cycle remains.
  for (int i = 0; i < 30; ++i) {
    sens->snr[i] = i < n ? gsv->snr[i] : 0;
    sens->satNum[i] = i < n ? gsv->satellite[i] : 0;
  }
  return 1;
}

int CalculateSNR(GPS_GPGSV* gsv, int top[5]) {
  uint8_t sorted[GPS_GPGSV::kMax];
  int n = std::min(std::max(gsv->count, 0), GPS_GPGSV::kMax);
  std::memcpy(sorted, gsv->snr, static_cast<size_t>(n));
  std::sort(sorted, sorted + n, std::greater<uint8_t>());
  int sum = 0;
  for (int i = 0; i < 5; ++i) {
    int v = i < n ? sorted[i] : 0;
    if (top != nullptr) top[i] = v;
    sum += v;
  }
  // The divisor stays 5 even with fewer satellites: 40, 30 and 20 give 90 / 5 = 18.
  gsv->average = sum / 5;
  gsv->strongest = n > 0 ? sorted[0] : 0;
  gsv->total = n;
  std::memset(gsv->snr, 0, sizeof gsv->snr);
  // With count at 0, a second call before new GSV data sets average, strongest and total to 0.
  gsv->count = 0;
  return gsv->average;
}

int Check_CO2Sens(const char* buf, int len, int* ppm) {
  static const char kTag[] = "$TPS,";
  constexpr int kTagLen = sizeof kTag - 1;
  if (len < kTagLen || std::memcmp(buf, kTag, kTagLen) != 0) return -1;
  int64_t v = 0;
  for (int i = kTagLen; i < len && IsDigit(buf[i]); ++i) v = std::min<int64_t>(v * 10 + (buf[i] - '0'), 99999);
  *ppm = static_cast<int>(v);
  return 0;
}
