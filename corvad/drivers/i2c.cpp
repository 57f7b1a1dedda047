/*
 * Turns register reads and writes for one slave into messages and hands them to the board's
 * transfer call. Read, Read2, Write and Write2 check their arguments, build one or two messages on
 * the stack and go through Transfer, where a bus failure is logged and becomes -1. The writes copy
 * their bytes into a buffer that is freed once the transfer returns. The constructor sets the bus
 * number, log prefix and debug level that later calls rely on.
 */
#include "drivers/i2c.h"

#include <linux/i2c.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "log/bb_log.h"
#include "mem/bb_mem.h"

namespace {

constexpr size_t kPathSize = 128;
// The register byte brings the longest write to 0xFFFF bytes, the most the 16-bit length of an
// i2c_msg can hold.
constexpr unsigned int kMaxLength = 0xFFFE;  // one message of the register byte and the data

// "/dev/i2c-<n>" gives n; any other node -1 (it can never be opened).
int BusOf(const char* path) {
  static const char kPrefix[] = "/dev/i2c-";
  if (std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return -1;
  const char* digits = path + sizeof kPrefix - 1;
  if (*digits == '\0') return -1;
  int bus = 0;
  for (const char* p = digits; *p != '\0'; ++p) {
    // The bound is tested before the multiplication, so bus never passes 99999 and cannot
    // overflow; one more digit then gives -1.
    if (*p < '0' || *p > '9' || bus > 9999) return -1;
    bus = bus * 10 + (*p - '0');
  }
  return bus;
}

// The board's answer when the node itself could not be had.
bool NodeMissing(int err) { return err == ENOENT || err == ENODEV || err == EACCES || err == ENXIO; }

}  // namespace

// The mask keeps the seven address bits, and the logs show them doubled: 0x18 prints as 30. If the
// path buffer cannot be allocated, m_bus is -1 and each transfer fails without reaching the board.
CI2C::CI2C(const char* path, unsigned int address) : m_address(address & 0x7F) {
  const char* level = std::getenv("BB_DEBUG_I2C");
  m_debugLevel = level != nullptr ? std::atoi(level) : 0;
  m_path = static_cast<char*>(bbMemAlloc(kPathSize));
  if (m_path != nullptr) {
    std::memset(m_path, 0, kPathSize);
    std::strncpy(m_path, path != nullptr ? path : "", kPathSize - 1);
  }
  m_prefix = std::string("[") + (m_path != nullptr ? m_path : "") + "] ";
  m_bus = m_path != nullptr ? BusOf(m_path) : -1;
  DrvDebug(0, "device. addr - %x\n", m_address * 2);
}

CI2C::~CI2C() {
  DrvDebug(0, "%x device close.\n", m_address * 2);
  bbMemFree(m_path);
  m_path = nullptr;
}

void CI2C::DrvDebug(int level, const char* fmt, ...) {
  // Failures are logged at -1, so they pass at the default level 0; only a BB_DEBUG_I2C below -1
  // silences them.
  if (level > m_debugLevel) return;
  va_list ap;
  va_start(ap, fmt);
  bb::LogLine(m_prefix.c_str(), fmt, ap);
  va_end(ap);
}

void CI2C::DumpBytes(const char* head, const unsigned char* data, unsigned int length) {
  std::string line = head;
  char b[32];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(b, sizeof b, " data(%u):%x", i, data[i]);
    line += b;
  }
  DrvDebug(3, "%s\n", line.c_str());
}

// One transfer: 0, or -1 after logging the failure.
int CI2C::Transfer(struct i2c_msg* msgs, int count, bool write) {
  const char* what = write ? "Write" : "Read";
  if (m_bus < 0) {
    DrvDebug(-1, "%s - %x device can't open\n", what, m_address * 2);
    return -1;
  }
  int rc = bb::board::I2cTransfer(m_bus, msgs, count);
  if (rc >= 0) return 0;
  // errno is read straight after the transfer, before a log call can change it.
  if (NodeMissing(errno)) {
    DrvDebug(-1, "%s - %x device can't open\n", what, m_address * 2);
  } else if (write) {
    DrvDebug(-1, "write error(%d)\n", rc);
  } else {
    DrvDebug(-1, "Read - %x read error(%d)\n", m_address * 2, rc);
  }
  return -1;
}

int CI2C::Read(unsigned char reg, unsigned char* data, unsigned int length) {
  if (data == nullptr || length > kMaxLength) return -1;
  unsigned char r = reg;
  struct i2c_msg msgs[2];
  // Both messages go in one transfer, so a repeated start, not a stop, separates the register
  // number from the read.
  msgs[0] = {static_cast<__u16>(m_address), 0, 1, &r};
  msgs[1] = {static_cast<__u16>(m_address), I2C_M_RD, static_cast<__u16>(length), data};
  if (Transfer(msgs, 2, false) != 0) return -1;
  if (m_debugLevel > 2) {
    char head[96];
    std::snprintf(head, sizeof head, "%x - Read. length - %u, addr - %x,", m_address * 2, length, reg);
    DumpBytes(head, data, length);
  }
  return 0;
}

int CI2C::Read2(unsigned char* data, unsigned int length) {
  if (data == nullptr || length > kMaxLength) return -1;
  struct i2c_msg msg = {static_cast<__u16>(m_address), I2C_M_RD, static_cast<__u16>(length), data};
  if (Transfer(&msg, 1, false) != 0) return -1;
  if (m_debugLevel > 2) {
    char head[96];
    std::snprintf(head, sizeof head, "%x - Read. length - %u,", m_address * 2, length);
    DumpBytes(head, data, length);
  }
  return 0;
}

int CI2C::Write(unsigned char reg, unsigned char* data, unsigned int length) {
  if ((data == nullptr && length > 0) || length > kMaxLength) return -1;
  // Register number and data must leave as one message, hence the copy with one extra byte in
  // front.
  unsigned char* buf = static_cast<unsigned char*>(bbMemAlloc(length + 1));
  if (buf == nullptr) return -1;
  buf[0] = reg;
  if (length > 0) std::memcpy(buf + 1, data, length);
  if (m_debugLevel > 2) {
    char head[96];
    std::snprintf(head, sizeof head, "%x - Write. length - %u, addr - %x,", m_address * 2, length, reg);
    DumpBytes(head, buf + 1, length);
  }
  struct i2c_msg msg = {static_cast<__u16>(m_address), 0, static_cast<__u16>(length + 1), buf};
  int rc = Transfer(&msg, 1, true);
  bbMemFree(buf);
  return rc;
}

int CI2C::Write2(unsigned char* data, unsigned int length) {
  if ((data == nullptr && length > 0) || length > kMaxLength) return -1;
  // At least one byte is requested, so an empty write does not depend on what a zero-byte
  // allocation returns.
  unsigned char* buf = static_cast<unsigned char*>(bbMemAlloc(length > 0 ? length : 1));
  if (buf == nullptr) return -1;
  if (length > 0) std::memcpy(buf, data, length);
  if (m_debugLevel > 2) {
    char head[96];
    std::snprintf(head, sizeof head, "%x - Write. length - %u,", m_address * 2, length);
    DumpBytes(head, buf, length);
  }
  struct i2c_msg msg = {static_cast<__u16>(m_address), 0, static_cast<__u16>(length), buf};
  int rc = Transfer(&msg, 1, true);
  bbMemFree(buf);
  return rc;
}
