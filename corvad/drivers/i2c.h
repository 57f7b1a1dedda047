// Access to one slave on an I2C bus node ("/dev/i2c-3", address 0x18).
// Every call is one transfer through the board: the node is opened, one
// I2C_RDWR transfer made and the node closed again, so an object holds
// nothing open between calls and several may address one bus.
//
// Each call returns 0 on success and -1 on failure (logged at level -1).
// Log lines are "[<path>] " and the text, printed when their level is not
// above BB_DEBUG_I2C; in them the device is shown as its 7-bit address
// times two, as on a bus analyser.
#pragma once
#include <string>

struct i2c_msg;

class CI2C {
 public:
  CI2C(const char* path, unsigned int address);
  ~CI2C();
  CI2C(const CI2C&) = delete;
  CI2C& operator=(const CI2C&) = delete;

  // Writes the register number, then reads length bytes from it on.
  int Read(unsigned char reg, unsigned char* data, unsigned int length);
  // Reads length bytes without a register number.
  int Read2(unsigned char* data, unsigned int length);
  // Writes the register number followed by length bytes.
  int Write(unsigned char reg, unsigned char* data, unsigned int length);
  // Writes length bytes as they are.
  int Write2(unsigned char* data, unsigned int length);

  void DrvDebug(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

  const char* Path() const { return m_path; }
  unsigned int Address() const { return m_address; }

 private:
  int Transfer(struct i2c_msg* msgs, int count, bool write);
  void DumpBytes(const char* head, const unsigned char* data, unsigned int length);

  char* m_path = nullptr;  // 128 bytes from bbMemAlloc
  int m_debugLevel = 0;
  std::string m_prefix;    // "[<path>] "
  int m_bus = -1;          // the number of /dev/i2c-<n>; -1 for another node
  unsigned int m_address = 0;
};
