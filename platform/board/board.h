// The seam between the programs and the board. Every access to the board
// goes through here: board paths, sysfs nodes, I2C transfers, mounts, the
// SD-card uevent socket, the wall clock, the shell tools and the network
// interfaces' addresses.
//
// Two back ends implement it. The target back end is the plain system calls
// and is built only for the device (ARM). The simulated back end is the
// default and the only one built on a development machine: it runs under a
// board root named by BB_SIM_ROOT, maps every board path below it, keeps the
// board's own wall clock, answers I2C transfers from chip models, keeps the
// card's mount state, runs shell tools only from the board's bin/ folder,
// and points the ALSA library at the board's own sound configuration, so
// nothing a program does through this module or its mixer can reach the
// host's devices, mounts, clock, tools or sound card.
//
// Callers always pass and log the device's own paths ("/mnt/mmc/x.avi");
// only Path() gives the file that stands for one.
#pragma once
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct i2c_msg;
struct termios;

namespace bb::board {

// The board root (BB_SIM_ROOT). A process without one is ended with a
// message: the simulated back end never falls back to the host. On the
// device the root is "" (paths are used as they are). Taking the root up
// also sets ALSA_CONFIG_PATH to the board's etc/asound.conf, so a program
// calls this before it starts threads.
const std::string& Root();

// Maps a device path ("/mnt/mmc/INF/x.avi", "/sys/class/...", "/tmp/x")
// to the file that stands for it on this board. Relative paths are
// returned unchanged.
std::string Path(const std::string& devicePath);

// Per-board runtime folder (queues, pid records, sockets), created
// owner-only.
std::string RuntimeDir();

// The board's wall clock in microseconds since the epoch: the host's clock
// plus an offset kept in the board root and shared by all its programs.
int64_t WallClockUs();
// Sets the board's wall clock (moves only the offset). Returns 0 on success.
int SetWallClockUs(int64_t us);

// --- sysfs and other text nodes -------------------------------------------

// Writes text to an existing node the way "echo text > node" does:
// opened write-only and synchronous, never created. Returns 0, or -1 with
// errno set (a missing node gives ENOENT).
int WriteNode(const std::string& devicePath, const std::string& text);
// The same with a decimal number ("%d").
int WriteNode(const std::string& devicePath, int value);
// Reads up to 4095 bytes of a node. Returns 0, or -1 with errno set.
int ReadNode(const std::string& devicePath, std::string* text);

// --- I2C ------------------------------------------------------------------

// One I2C_RDWR transfer of count messages on /dev/i2c-<bus> (opened and
// closed around it). Returns the number of messages transferred, or -1 with
// errno set (a chip that does not answer gives EREMOTEIO).
int I2cTransfer(int bus, struct i2c_msg* msgs, int count);

// --- Serial lines ---------------------------------------------------------

// Opens a serial line read-write, not as the controlling terminal and
// close-on-exec, flushes both its queues and sets mode (tcsetattr). Returns
// the descriptor, or -1 with errno set. The simulated back end's lines are
// pseudo-terminals, which carry bytes without parity: it leaves the parity
// bits out of the mode and journals the mode asked for ("serial <device>
// <baud> 8N1|8E1 raw|lines").
int OpenSerialLine(const std::string& devicePath, const struct termios& mode);

// --- Mounts ---------------------------------------------------------------

// mount(2), umount(2) and statfs(2) on device paths. Return 0, or -1 with
// errno set.
int Mount(const std::string& source, const std::string& target, const std::string& fsType,
          unsigned long flags, const std::string& data);
int Umount(const std::string& target);
int Statfs(const std::string& devicePath, struct statfs* out);
// True when the mount table (the board's /proc/mounts) shows a file system
// at mountPoint. A writer of the card asks before it creates anything
// there: unmounted, the folder is the bare mount point, not the card.
bool IsMounted(const std::string& mountPoint);

// sync(2): flushes written data to the disks. The simulated back end
// flushes only the file system that holds the board root. Returns 0, or -1
// with errno set.
int Sync();

// --- NAND boot areas ---------------------------------------------------------

// The boot loaders' areas of the NAND flash, which no partition device
// reaches: the NAND driver writes them on request.
enum class BootArea { kBoot0, kUboot };
// Makes data the area's new content: on the device the NAND driver's
// request on /dev/nanda (0x767F boot0, 0x7680 U-Boot, argument {buffer,
// length}); on a simulated board the area's bytes are kept under sim/ and
// journaled ("nand boot0 <size> bytes"). Returns 0; -1 when /dev/nanda
// cannot be opened, -2 when the request fails; errno set.
int WriteBootArea(BootArea area, const void* data, size_t size);

// --- SD-card uevents --------------------------------------------------------

// Opens the socket on which the kernel announces block devices (netlink
// uevents, bound to the multicast groups in the mask). Returns the
// descriptor (close-on-exec) or -1.
int OpenUeventSocket(uint32_t groups);
// Receives one uevent into buf and terminates it, so buf holds at most
// size-1 bytes of message. A message that would not fit, or one that did not
// come from the kernel, is consumed and refused (-1 with errno EMSGSIZE or
// EPERM). Returns the message length, or -1 with errno set.
ssize_t ReceiveUevent(int fd, char* buf, size_t size);

// --- Shell tools ------------------------------------------------------------
//
// The simulated back end runs tools only from the board's bin/ folder (its
// PATH holds nothing else), with the board root as working folder, and maps
// every absolute path in the command (or argument) to the board, so
// "echo 0 > /sys/x" writes the board's node.

// system(3): returns the wait status, or -1.
int System(const std::string& command);
// popen(3) / pclose(3).
FILE* Popen(const std::string& command, const char* mode);
int Pclose(FILE* stream);
// Runs argv (a tool name or an absolute path) without a shell and waits for
// it. Returns its exit status (0-255), 128+signal when it was killed, or -1
// when it could not be started.
int Run(const std::vector<std::string>& argv);
// Starts argv without a shell and without waiting. Returns the child's pid
// (the caller reaps it) or -1.
pid_t Spawn(const std::vector<std::string>& argv);
// Runs argv as Run does and keeps up to max bytes of what it writes to its
// standard output in *output (the rest is read and dropped, so the tool
// never blocks on a full pipe). Returns what Run returns.
int RunOutput(const std::vector<std::string>& argv, std::string* output, size_t max);

// --- Network interfaces -----------------------------------------------------

// The IPv4 address of a network interface as dotted text (the interface
// address query, SIOCGIFADDR). The simulated back end answers from the
// board's Wi-Fi dongle. Returns 0, or -1 with errno set (ENODEV: no such
// interface; EADDRNOTAVAIL: it has no address; EINVAL: not an interface
// name).
int InterfaceAddress(const std::string& interfaceName, std::string* address);

}  // namespace bb::board
