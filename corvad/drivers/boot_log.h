// The boot log's file, /mnt/mmc/CONFIG/boot.log: always 49152 bytes.
// Record 0 is the header: the record count as four decimal digits
// ("0000" to "0800"), 44 spaces and CR LF. Records 1 to count follow,
// oldest first, 50 bytes each: "[YYYY/MM/DD-HH:MM:SS] ", the 26-character
// type text, CR LF (a line one character short ends in a NUL byte). After
// them: zero bytes, or stale records.
#pragma once
#include <cstddef>
#include <string>

// printf into a string of at most 511 characters (the logs' lines).
std::string LogPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

constexpr int BOOT_LOG_SIZE = 49152;
constexpr int BOOT_LOG_MAX = 800;
constexpr int BOOT_LOG_RECORD = 50;

// The type text of a record (26 characters for the values of a running
// board), or false for a type without one (16, 17 and any outside 0-30).
// volts and celsius are the supply and the temperature; cameras the
// connected cameras (the front one included).
bool BootLogText(int type, int code, float volts, int celsius, int cameras, std::string* text);

class BootLogImage {
 public:
  BootLogImage() : m_bytes(BOOT_LOG_SIZE, '\0') {}

  // An empty log: zeroed, header "0000".
  void Clear();
  // A file's bytes. False when they are not a boot log (not 49152 bytes, a
  // header that is not four digits, a count above 800): the image is then
  // an empty log.
  bool Load(const std::string& bytes);
  // Adds a record: the first 50 bytes of line; at 800 records the oldest
  // goes.
  void Add(const std::string& line);
  // Records whose text begins "BOOT" and "OFF-".
  void CountKinds(int* boots, int* offs) const;

  int Count() const { return m_count; }
  const std::string& Bytes() const { return m_bytes; }

 private:
  void WriteHeader();

  std::string m_bytes;
  int m_count = 0;
};
