// The simulated board as the tests and the boardsim command see it: create
// a board root, set its inputs, read its outputs. Every input is replaced
// atomically (a temporary file and a rename), so a program never reads half
// a value. Nothing here goes through the board seam, so one process can
// drive several boards and need not be one of their programs.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "board/sim_fb_state.h"
#include "board/sim_state.h"

namespace bb::sim {

using bb::board::sim::CardState;
using bb::board::sim::MountEntry;

struct CardSetup {
  std::string fs = "vfat";  // vfat, exfat or none (unformatted)
  int64_t sizeMB = 32768;
  int clusterKB = 32;
  int64_t freeMB = -1;      // -1: what the card's files leave
  bool writeProtected = false;
  bool readOnly = false;
  bool partitioned = true;  // false: a file system on the whole disk, no mmcblk0p1
  bool blockDevice = true;  // false: a faulty card: detected, but no block device appears
};

struct BoardOptions {
  bool card = true;         // a card in slot 0 at power-on
  CardSetup cardSetup;
  bool cardMounted = false; // as if the system had mounted it already
  int powerGpio = 363;      // writing 0 after 1 to this line cuts the supply; -1: no such line
  std::string toolBinary;   // the boardsim program the board's tools run; found when empty
  // Links the programs built beside the tool binary (corvad, correx, avimend,
  // ...) into the device's program folder /mnt/blackbox/bin. Off for tests,
  // which put their own stand-ins there: a stand-in written through such a
  // link would overwrite the built program.
  bool linkPrograms = false;
  // The USB Wi-Fi dongle (board/sim_wifi.h): plugged at power-on, and its
  // product.
  bool wifiDongle = true;
  std::string wifiProduct = "8179";
  // Installs the built-in network_ap.cfg and the dongle's module files in
  // /mnt/blackbox/bin (sim/wifi_board.h). Off for tests, which choose their
  // configuration.
  bool wifiConfig = false;
  // The display: the geometry of /dev/fb0, and the generated resources
  // (pictures, wallpapers, font, default touch calibration) put into
  // /mnt/blackbox.
  bb::board::sim::FbGeometry fb;
  bool resources = true;
  bool font = true;         // false: no font.ttf, so text draws nothing ("Null font")
  std::string resourceDir;  // the generated tree; build/<preset>/res beside the tool when empty
  // The voice-prompt files of the build (sim/sound_board.h) in
  // /mnt/blackbox/res and /mnt/blackbox/upgrade. Off for tests that play
  // no prompts.
  bool prompts = false;
  // The sound card's mixer: the ALSA plugin, with one element left out
  // (mixerDrop: its name), or no plugin at all (the mixer cannot be opened).
  bool mixerPlugin = true;
  std::string mixerDrop;
  // The internal flash: the sizes of the NAND areas nanda, nandb, nandc,
  // nandd, boot0 and uboot (0: the default, board/sim_flash.h) and the
  // capacity of /mnt/userdata.
  int64_t nandSizes[6] = {};
  int64_t userdataMB = 128;
  // The tests' firmware key as /mnt/blackbox/bin/firmware.pub.
  bool firmwareKey = true;
};

// The lines of the three keys (pressed = 0).
constexpr int kKeyEvent = 200;
constexpr int kKeyMic = 199;
constexpr int kKeyWifi = 201;

class Board {
 public:
  // Creates a board root. An existing folder must be empty, or a board root
  // when force is set (it is then emptied first). Returns false with a
  // message in *error.
  static bool Create(const std::string& root, const BoardOptions& options, bool force,
                     std::string* error);
  // The boardsim program next to the running tests or program.
  static std::string DefaultToolBinary();

  explicit Board(std::string root);
  const std::string& Root() const { return root_; }
  // The host file that stands for a device path on this board.
  std::string Path(const std::string& devicePath) const;

  // --- inputs -------------------------------------------------------------
  // Any node, replaced atomically.
  int SetNode(const std::string& devicePath, const std::string& text);
  // /sys/devices/platform/gpadc_iio/gp<channel>data (channels 1 to 3).
  int SetAdc(int channel, int count);
  // /sys/devices/virtual/thermal/thermal_zone<zone>/temp, in m°C.
  int SetTemperatureMilliC(int zone, int milliC);
  int SetGpioInput(int line, int level);
  int SetKey(int line, bool pressed);
  // Holds a key for ms milliseconds, then releases it (blocks meanwhile).
  int PressKey(int line, int ms);
  // The ACC switch (acc_raw 0 = on).
  int SetAcc(bool on);
  // The supply is cut: every program of the board dies at once, the card
  // is unmounted (journal "power cut"). Returns the programs killed.
  int CutPower();

  // The card: insertion and removal send the kernel's uevents (disk and
  // partition), as a card reader does.
  int InsertCard(const CardSetup& setup);
  int RemoveCard();
  int SetCardBusy(bool busy);
  // Mounts and unmounts the card as the platform would (no journal line:
  // it is not an act of the board's programs).
  int MountCard();
  int UnmountCard();
  // The host path of a file on the card, mounted or not.
  std::string CardPath(const std::string& relative) const;
  // Sends one kernel-format uevent to the board's listener. Returns 0, or
  // -1 when no program listens.
  int SendUevent(const std::string& action, const std::string& devpath,
                 const std::vector<std::string>& vars);

  // I2C chips as register files with a model ("regfile" or one of
  // ChipModelNames()).
  int AddI2cChip(int bus, int address, const std::string& model,
                 const std::vector<uint8_t>& registers = {});
  int RemoveI2cChip(int bus, int address);
  int SetI2cRegisters(int bus, int address, int reg, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> I2cRegisters(int bus, int address, int reg, int count) const;

  // --- outputs ------------------------------------------------------------
  // A node's text without its trailing newline ("" when missing).
  std::string Node(const std::string& devicePath) const;
  bool HasNode(const std::string& devicePath) const;
  // A GPIO line's value (-1 when missing) and direction ("in" or "out").
  int Gpio(int line) const;
  std::string GpioDirection(int line) const;
  // The values written to a node through the seam, oldest first.
  std::vector<std::string> NodeWrites(const std::string& devicePath) const;
  // The tokens written to the LED dimming node.
  std::vector<std::string> DimmingTokens() const;
  // Journal lines, all or those of one kind ("tool", "mount", "umount",
  // "clock", "i2c", "card", "power", "serial"), without the kind.
  std::vector<std::string> Journal(const std::string& kind = "") const;
  std::map<std::string, std::string> Mixer() const;
  int64_t ClockOffsetUs() const;
  std::vector<MountEntry> Mounts() const;
  CardState Card() const;
  // A summary of the board's state, for people.
  std::string Describe() const;

 private:
  std::string root_;
};

}  // namespace bb::sim
