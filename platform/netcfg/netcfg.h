// The Wi-Fi configuration file network_ap.cfg: "KEY=value" lines that set
// the access point and the stream defaults.
//
// Reading takes the first copy found on the card (/mnt/mmc), in the user
// folder (/mnt/userdata) or beside the programs (/mnt/blackbox/bin) into a
// block of twenty text slots and fills the stream record from the stream
// keys. Saving writes the user copy from the slots and new credentials; it
// is the only writer of that copy and replaces it atomically, so a power cut
// leaves either the old file or the new one. Every line it writes is one
// line: values cannot carry line breaks, and new credentials must pass
// ValidSsid / ValidKey.
#pragma once
#include <cstddef>
#include <string>

#include "log/bb_log.h"
#include "records/network.h"

namespace bb::netcfg {

// Slot order; also the order of KeyName.
enum NetCfgKey : int {
  kInterface,
  kDriver,
  kApDriver,
  kIp,
  kPort,
  kStreamIp,
  kStreamPort,
  kStreamVideo,
  kStreamMnt,
  kStreamEnc,
  kStreamWidth,
  kStreamHeight,
  kStreamBitrate,
  kStreamFps,
  kUuid,
  kApIp,
  kAuthMode,
  kEncrypType,
  kSsid,
  kWpaPsk,
  kKeyCount
};

constexpr size_t kSlotSize = 128;       // 127 characters and the zero
constexpr size_t kLineMax = 255;        // longer lines are cut, their rest dropped
constexpr const char* kModelMarker = "##_##MODEL_NAME";
constexpr const char* kModelName = "KT-71A";

constexpr const char* kCardFile = "/mnt/mmc/network_ap.cfg";
constexpr const char* kUserFile = "/mnt/userdata/network_ap.cfg";
constexpr const char* kBuiltInFile = "/mnt/blackbox/bin/network_ap.cfg";

struct NET_AP_CONFIG {
  char slot[kKeyCount][kSlotSize];
  char interfaceName[64];   // "ra0" until an INTERFACE line
  bool external;            // read from the card
  NETWORK_STREAM_INFO stream;
};

// The key as it stands left of the "=" ("AP DRIVER", "STREAM IP", ...).
const char* KeyName(int key);

// Clears the block and sets the defaults: empty slots, interface "ra0",
// internal, stream 224.1.1.1:9010, video 1, mount "live", H264, 640x480,
// 512000 bit/s, 15 fps.
void SetDefaults(NET_AP_CONFIG* cfg);

// Applies one line ("KEY=value"; the value ends at the first CR or LF).
// Returns the key it set, or -1 for a line without "=" or an unknown key.
// Each stored key but WPAPSK is echoed to log at level 3.
int ApplyLine(NET_AP_CONFIG* cfg, const char* line, const LogModule* log = nullptr);

// Applies a whole file's text, line by line; a line longer than kLineMax
// is cut and the rest of it dropped (never read as a line of its own).
void ApplyText(NET_AP_CONFIG* cfg, const std::string& text, const LogModule* log = nullptr);

// Fills cfg from the first copy that exists. Returns 0 when there is none,
// 1 otherwise (a copy that cannot be opened leaves the defaults).
int ReadConfig(NET_AP_CONFIG* cfg, const LogModule* log = nullptr);

// A slot's value without its quotes: a leading double quote is dropped and
// the text ends at the next one; a value without a leading quote is
// returned as it is.
std::string Unquoted(const char* value);

// A new network name: 1 to 32 printable ASCII characters without '"',
// '\\', '$' or '`'.
bool ValidSsid(const char* ssid);
// A new key: 8 to 63 printable ASCII characters, the same exclusions.
bool ValidKey(const char* key);

// The name of the built-in copy's first SSID line, cut at the model
// marker; "" when there is no such copy or line.
std::string ReadBaseName();

// The text of a new user copy: the slots in the save order, then SSID
// ("base_new" for a new name, else the current one) and WPAPSK (the new key
// or the current one), both unquoted and written in quotes.
std::string BuildSaveText(const NET_AP_CONFIG& cfg, const std::string& baseName,
                          const NETDEVICE_NETCONFIG& creds);

// Writes the user copy. An empty credential field keeps the current value.
// Returns 1 after writing, -1 when a credential is not acceptable or the
// file cannot be written (the old copy then stays as it was). The running
// configuration is not changed.
int SaveUserConfig(const NET_AP_CONFIG& cfg, const NETDEVICE_NETCONFIG& creds, const LogModule* log = nullptr);

// Deletes the user copy (the settings' reset and the format key go back to
// the built-in network). 0 when there was none; 1 when there was one, with
// *error 0 once it is gone or the errno of the failed removal.
int RemoveUserConfig(int* error);

}  // namespace bb::netcfg
