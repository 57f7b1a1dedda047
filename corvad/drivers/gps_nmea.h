// The NMEA sentences of the GPS receiver and the CO2 sensor's "$TPS,"
// sentence: finding a sentence in a received chunk, the character-level
// assembler that checks its XOR checksum and splits it into fields, and the
// parsers of RMC, GSA and GSV. Plain functions over bytes: no board, no
// clock, no log.
//
// Everything is bounded by the buffers: a body that reaches 255
// characters, a 51st field or a field of 20 characters drops the
// sentence, and every digit number saturates in 32 bits.
#pragma once
#include <cstddef>
#include <cstdint>

#include "records/gps.h"

// One split sentence: 50 fields of 19 characters and their end; field 0 is
// the sentence name without the "$" ("GPRMC").
struct GPS_MESG {
  static constexpr int kFields = 50;
  static constexpr int kFieldSize = 20;
  char field[kFields][kFieldSize];
  uint8_t count;
};

// A sentence found in a chunk: its "$" and its length up to and including
// the two checksum characters.
struct GPS_STR_INFO {
  const char* start;
  int length;
};

// A parsed RMC sentence, passed whole to the state machine with the time
// synchronisation request.
#pragma pack(push, 1)
struct GPS_GPRMC {
  uint8_t hour, minute, second;
  uint8_t valid;          // 1 for status "A"
  float latitudeRaw;      // as sent, ddmm.mmmm read as a number
  float latitude;         // degrees, unsigned
  uint8_t north;          // 1 for "N"
  float longitudeRaw;     // as sent, dddmm.mmmm
  float longitude;        // degrees, unsigned
  uint8_t east;           // 1 for "E"
  float speed;            // whole km/h (the value of speedKmh)
  uint8_t day, month, year;
  float course;           // degrees
  double latitudeSigned;  // degrees, negative south
  double longitudeSigned; // degrees, negative west
  int32_t latitudeDigits; // the latitude field's digits as one number
  int32_t longitudeDigits;
  uint32_t speedKmh;      // 0-255
  int32_t speedKnots;     // truncated
};
#pragma pack(pop)
static_assert(sizeof(GPS_GPRMC) == 65, "GPS_GPRMC is posted whole");
static_assert(offsetof(GPS_GPRMC, latitudeRaw) == 4);
static_assert(offsetof(GPS_GPRMC, north) == 12);
static_assert(offsetof(GPS_GPRMC, longitudeRaw) == 13);
static_assert(offsetof(GPS_GPRMC, east) == 21);
static_assert(offsetof(GPS_GPRMC, speed) == 22);
static_assert(offsetof(GPS_GPRMC, day) == 26);
static_assert(offsetof(GPS_GPRMC, course) == 29);
static_assert(offsetof(GPS_GPRMC, latitudeSigned) == 33);
static_assert(offsetof(GPS_GPRMC, longitudeSigned) == 41);
static_assert(offsetof(GPS_GPRMC, latitudeDigits) == 49);
static_assert(offsetof(GPS_GPRMC, longitudeDigits) == 53);
static_assert(offsetof(GPS_GPRMC, speedKmh) == 57);
static_assert(offsetof(GPS_GPRMC, speedKnots) == 61);

// The satellites in view of one GSV cycle, and the signal statistics.
struct GPS_GPGSV {
  static constexpr int kMax = 100;
  int32_t satellite[kMax];
  uint8_t snr[kMax];
  int32_t count;
  int32_t average;    // of the five strongest
  int32_t strongest;
  int32_t total;      // count at the last calculation
};

// The character-level assembler: "$", the body, "*" and two checksum
// characters. Its state lasts across calls.
class NmeaAssembler {
 public:
  static constexpr int kBodyMax = 255;
  // Takes one character: 0 when it completed a sentence with a good
  // checksum (two upper-case hexadecimal characters) and at least one "," (split into *m), else -1. A body that
  // reaches kBodyMax characters, a 51st field or a field of 20 characters
  // drops the sentence.
  int ProcessGps(char c, GPS_MESG* m);
  void Reset() { m_state = 0; }

 private:
  uint8_t m_state = 0;  // 0 waiting for "$", 1 body, 2 checksum
  char m_body[kBodyMax + 1] = {};
  int m_index = 0;
  char m_sum[2] = {};
  int m_sumCount = 0;
};

// The sentence kinds the chunk handling looks for, in its order.
enum GpsSentenceKind { GPS_SENTENCE_NONE, GPS_SENTENCE_RMC, GPS_SENTENCE_GSA, GPS_SENTENCE_GSV };

// The first match of tag in buf[0, len) counts when a "*" and its two
// checksum characters follow inside the chunk: 1 with *out set, else 0
// (later matches are not tried).
int FindString(const char* buf, int len, const char* tag, GPS_STR_INFO* out);
// The one sentence of a chunk the driver uses: the tags RMC (GP, GN, GL),
// GSA (GP, GN, GL), GSV (GP, GN) tried in that order, the first found.
GpsSentenceKind FindSentence(const char* buf, int len, GPS_STR_INFO* out);

// The first n characters as a decimal number (digits only, saturating).
int32_t ConvertStrToIntWithLength(const char* s, int n);
// All decimal digits of a text read as one number (3731.1234 gives
// 37311234), saturating at INT32_MAX.
int32_t ConvertFloatToInt(const char* s);
// 0 when the XOR of the characters of s equals c, else -1.
int CheckSum(const char* s, char c);
// The comma split of text into m: -1 when the text has no comma, or does
// not fit m, else 0.
int ParseGPSMsg(const char* text, GPS_MESG* m);

// RMC into r (cleared first): 1 when the status is "A", else 0 (and 0 for
// null arguments). A speed that is negative or not a number reads 0.
int NmeaGPRMC(GPS_GPRMC* r, const GPS_MESG* m);
// GSA: the fix type (field 2) and HDOP (field 16).
struct GpsFix {
  int type;
  float hdop;
};
GpsFix NmeaGPGSA(const GPS_MESG* m);
// GSV into the cycle block: 1 when the sentence was the cycle's last, with
// the cycle's first 30 satellites copied into *sens.
int NmeaGPGSV(GPS_GPGSV* gsv, GPS_SENSITIVITY* sens, const GPS_MESG* m);
// The signal statistics of the collected cycle (the five strongest
// averaged, zeros where fewer came, into top when given); clears the
// collected values. Returns the average.
int CalculateSNR(GPS_GPGSV* gsv, int top[5] = nullptr);

// A CO2 sentence: 0 when the text begins with "$TPS,", with the decimal
// digits after it (at most 99999; none read as 0) in *ppm, else -1.
int Check_CO2Sens(const char* buf, int len, int* ppm);
