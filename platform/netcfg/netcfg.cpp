/*
 * Reads the network configuration from KEY=value text and writes the user's copy back. ReadConfig
 * sets defaults, picks the first file that exists and feeds its lines to ApplyLine, which keeps
 * each value as text in a slot and, for some keys, also in the stream record. SaveUserConfig goes
 * the other way: it builds new text from the slots and the given credentials, then replaces the
 * user file. The slots are thus the source for saving, and changing only the stream record does
 * not reach the file.
 */
#include "netcfg/netcfg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "board/board.h"

namespace bb::netcfg {

namespace {

LogModule g_log("NETCFG", "[netcfg] ");

// Lets callers pass their own log module; nullptr falls back to this module's.
const LogModule& Log(const LogModule* log) { return log != nullptr ? *log : g_log; }

// How a key lands in the stream record, and how it is echoed.
enum class Field { kNone, kText, kNumber };

// The field only decides the form of the echo: kNumber prints the parsed number, while the other
// two print text.
struct KeyInfo {
  const char* name;
  Field field;
};

// Indexed by NetCfgKey, as are the slots, so the order here must match that enum. Names are
// matched exactly, including case and inner spaces.
constexpr KeyInfo kKeys[kKeyCount] = {
    {"INTERFACE", Field::kText},     {"DRIVER", Field::kNone},        {"AP DRIVER", Field::kNone},
    {"IP", Field::kNone},            {"PORT", Field::kNone},          {"STREAM IP", Field::kText},
    {"STREAM PORT", Field::kNumber}, {"STREAM VIDEO", Field::kNumber}, {"STREAM MNT", Field::kText},
    {"STREAM ENC", Field::kText},    {"STREAM WIDTH", Field::kNumber}, {"STREAM HEIGHT", Field::kNumber},
    {"STREAM BITRATE", Field::kNumber}, {"STREAM FPS", Field::kNumber}, {"UUID", Field::kNone},
    {"APIP", Field::kNone},          {"AuthMode", Field::kNone},      {"EncrypType", Field::kNone},
    {"SSID", Field::kText},          {"WPAPSK", Field::kText},
};

// The save order of the plain keys; SSID and WPAPSK follow.
constexpr NetCfgKey kSaveOrder[] = {kInterface,   kDriver,       kApDriver,     kIp,          kPort,
                                    kStreamIp,    kStreamMnt,    kStreamPort,   kStreamVideo, kStreamEnc,
                                    kStreamWidth, kStreamHeight, kStreamBitrate, kStreamFps,  kUuid,
                                    kApIp,        kAuthMode,     kEncrypType};

// Copies src into dst of size n, cut to n - 1 characters.
void CopyCut(char* dst, size_t n, const char* src) {
  std::snprintf(dst, n, "%s", src);
}

// The leading decimal number of s, 0 when there is none; out-of-range
// values are clamped instead of overflowing.
int32_t Decimal(const char* s) {
  errno = 0;
  // Text after the digits is ignored: "15fps" gives 15, and "99999999999" ends as INT32_MAX.
  long v = std::strtol(s, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The quoted form: a value beginning with a double quote stays as it is,
// any other is wrapped in quotes.
void Quote(char* dst, size_t n, const char* value) {
  // An empty value has a zero here, not a quote, and so becomes a pair of quotes with nothing
  // between.
  if (value[0] == '"') {
    CopyCut(dst, n, value);
  } else {
    std::snprintf(dst, n, "\"%s\"", value);
  }
}

// Drops everything from the first CR or LF on.
std::string OneLine(const char* s) {
  // Removes the CR of files with CRLF line ends, and when saving keeps a value from spilling into
  // a second KEY=value line.
  std::string v(s);
  size_t cut = v.find_first_of("\r\n");
  if (cut != std::string::npos) v.resize(cut);
  return v;
}

// Accepts printable ASCII without double quote, backslash, dollar or backquote, with both length
// limits included. A double quote inside a name would end it early when Unquoted reads it back.
bool AllowedChars(const char* s, size_t minLen, size_t maxLen) {
  if (s == nullptr) return false;
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p, ++n) {
    if (*p < 0x20 || *p > 0x7e || *p == '"' || *p == '\\' || *p == '$' || *p == '`') return false;
  }
  return n >= minLen && n <= maxLen;
}

bool Exists(const std::string& devicePath) {
  struct stat st;
  return ::stat(bb::board::Path(devicePath).c_str(), &st) == 0;
}

// Appends to out without clearing it, so callers pass an empty string.
bool ReadWhole(const std::string& devicePath, std::string* out) {
  FILE* f = std::fopen(bb::board::Path(devicePath).c_str(), "rb");
  if (f == nullptr) return false;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  std::fclose(f);
  return true;
}

// Calls fn with each line of text, cut to kLineMax characters; the rest of
// an overlong line is dropped.
template <typename Fn>
void ForEachLine(const std::string& text, Fn fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline still counts as a line.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, std::min(end - pos, kLineMax));
    line.resize(std::strlen(line.c_str()));  // a zero byte ends the line's text
    fn(line);
    // Moves on from the real newline, not from the cut, so the tail of an overlong line is not
    // taken for a line of its own.
    pos = end + 1;
  }
}

}  // namespace

const char* KeyName(int key) { return key >= 0 && key < kKeyCount ? kKeys[key].name : ""; }

// Clears everything first, so the slots are empty and the defaults stand only in the named fields
// and the stream record.
void SetDefaults(NET_AP_CONFIG* cfg) {
  std::memset(cfg, 0, sizeof *cfg);
  CopyCut(cfg->interfaceName, sizeof cfg->interfaceName, "ra0");
  cfg->external = false;
  NETWORK_STREAM_INFO& s = cfg->stream;
  CopyCut(s.ipaddress, sizeof s.ipaddress, "224.1.1.1");
  s.port = 9010;
  s.video = 1;
  CopyCut(s.mount, sizeof s.mount, "live");
  CopyCut(s.encoder, sizeof s.encoder, "H264");
  s.width = 640;
  s.height = 480;
  s.bitrate = 512000;
  s.fps = 15;
}

// Applies one KEY=value line and returns the key's index, or -1 with cfg unchanged when there is
// no '=' or the key is unknown. "STREAM PORT=9010" puts the text "9010" in its slot and the number
// 9010 in s.port.
int ApplyLine(NET_AP_CONFIG* cfg, const char* line, const LogModule* log) {
  // The first '=' splits the line, so a value may itself contain '='.
  const char* eq = std::strchr(line, '=');
  if (eq == nullptr) return -1;
  std::string keyText(line, static_cast<size_t>(eq - line));
  int key = -1;
  for (int k = 0; k < kKeyCount; ++k) {
    if (keyText == kKeys[k].name) {
      key = k;
      break;
    }
  }
  if (key < 0) return -1;
  std::string value = OneLine(eq + 1);
  const char* v = value.c_str();
  char* slot = cfg->slot[key];
  NETWORK_STREAM_INFO& s = cfg->stream;
  const LogModule& out = Log(log);

  switch (key) {
    case kSsid: {
      // The marker stands for the model: the text from it on is replaced by an underscore and
      // kModelName.
      size_t mark = value.find(kModelMarker);
      if (mark != std::string::npos) {
        std::string base = value.substr(0, mark);
        const char* fmt = base[0] == '"' ? "%s_%s" : "\"%s_%s\"";
        std::snprintf(slot, kSlotSize, fmt, base.c_str(), kModelName);
      } else {
        Quote(slot, kSlotSize, v);
      }
      // The stream record takes the quoted form from the slot, not the raw value.
      CopyCut(s.ssid, sizeof s.ssid, slot);
      BB_LOG(out, 3, "SSID:%s\n", slot);
      return key;
    }
    case kWpaPsk:
      Quote(slot, kSlotSize, v);
      CopyCut(s.wpapsk, sizeof s.wpapsk, slot);
      return key;  // never echoed
    default:
      CopyCut(slot, kSlotSize, v);
      break;
  }

  switch (key) {
    case kInterface:
      CopyCut(cfg->interfaceName, sizeof cfg->interfaceName, v);
      CopyCut(s.interface, sizeof s.interface, v);
      break;
    case kStreamIp: CopyCut(s.ipaddress, sizeof s.ipaddress, v); break;
    case kStreamPort: s.port = Decimal(v); break;
    case kStreamVideo: s.video = Decimal(v); break;
    // The stream record gets a leading slash, "live" becoming "/live". The slot keeps "live", so
    // saving and reading again does not add a second slash.
    case kStreamMnt: std::snprintf(s.mount, sizeof s.mount, "/%s", v); break;
    case kStreamEnc: CopyCut(s.encoder, sizeof s.encoder, v); break;
    case kStreamWidth: s.width = Decimal(v); break;
    case kStreamHeight: s.height = Decimal(v); break;
    case kStreamBitrate: s.bitrate = Decimal(v); break;
    case kStreamFps: s.fps = Decimal(v); break;
    default: break;
  }

  // Numbers are echoed as stored after parsing, so the log shows a clamped or zero value rather
  // than the file's text.
  if (out.On(3)) {
    int32_t number = 0;
    switch (key) {
      case kStreamPort: number = s.port; break;
      case kStreamVideo: number = s.video; break;
      case kStreamWidth: number = s.width; break;
      case kStreamHeight: number = s.height; break;
      case kStreamBitrate: number = s.bitrate; break;
      case kStreamFps: number = s.fps; break;
      default: break;
    }
    if (kKeys[key].field == Field::kNumber) {
      out.Write("%s:%d\n", kKeys[key].name, number);
    } else if (key == kStreamMnt) {
      out.Write("%s:%s\n", kKeys[key].name, s.mount);
    } else {
      out.Write("%s:%s\n", kKeys[key].name, slot);
    }
  }
  return key;
}

// Lines are applied in order, so a repeated key takes its last value; lines that do not read are
// passed over.
void ApplyText(NET_AP_CONFIG* cfg, const std::string& text, const LogModule* log) {
  ForEachLine(text, [&](const std::string& line) { ApplyLine(cfg, line.c_str(), log); });
}

// Tries the card file, then the user file, then the built-in one. Only the first that exists is
// used, and files are not merged: a key it lacks keeps its default. Returns 1 when a file was
// found, 0 when none was.
int ReadConfig(NET_AP_CONFIG* cfg, const LogModule* log) {
  SetDefaults(cfg);
  struct Candidate {
    const char* path;
    const char* note;
  };
  static constexpr Candidate kCandidates[] = {
      {kCardFile, "External config:%s\n"},
      {kUserFile, "Internal user config:%s\n"},
      {kBuiltInFile, "Internal config:%s\n"},
  };
  const LogModule& out = Log(log);
  for (const Candidate& c : kCandidates) {
    if (!Exists(c.path)) continue;
    BB_LOG(out, 3, c.note, c.path);
    std::string text;
    if (!ReadWhole(c.path, &text)) return 1;  // found but unreadable: defaults stand
    if (std::strcmp(c.path, kCardFile) == 0) cfg->external = true;
    ApplyText(cfg, text, log);
    return 1;
  }
  return 0;
}

// Gives the text between the quotes. A value without an opening quote comes back whole, and one
// without a closing quote runs to its end.
std::string Unquoted(const char* value) {
  if (value[0] != '"') return value;
  std::string s(value + 1);
  size_t q = s.find('"');
  if (q != std::string::npos) s.resize(q);
  return s;
}

bool ValidSsid(const char* ssid) { return AllowedChars(ssid, 1, 32); }
// A WPA passphrase has 8 to 63 characters.
bool ValidKey(const char* key) { return AllowedChars(key, 8, 63); }

// Takes the network name up to the model marker from the built-in file, not the user copy. The
// user copy already holds a joined name, and using it would add another suffix at each save. An
// opening quote stays in the result.
std::string ReadBaseName() {
  std::string text;
  if (!ReadWhole(kBuiltInFile, &text)) return "";
  std::string base;
  bool found = false;
  ForEachLine(text, [&](const std::string& line) {
    // ForEachLine cannot stop early, so found makes the lines after the first match do nothing.
    if (found || line.compare(0, 4, "SSID") != 0) return;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    found = true;
    base = OneLine(line.c_str() + eq + 1);
    size_t mark = base.find(kModelMarker);
    if (mark != std::string::npos) base.resize(mark);
  });
  return base;
}

// Writes the plain keys from their slots, then the name and the key from creds where given, or
// else from the slots.
std::string BuildSaveText(const NET_AP_CONFIG& cfg, const std::string& baseName,
                          const NETDEVICE_NETCONFIG& creds) {
  std::string text;
  for (NetCfgKey k : kSaveOrder) {
    char slot[kSlotSize];
    CopyCut(slot, sizeof slot, cfg.slot[k]);  // a slot may lack its zero
    text += kKeys[k].name;
    text += '=';
    text += OneLine(slot);
    text += '\n';
  }
  char ssid[sizeof creds.ssid + 1];
  char key[sizeof creds.password + 1];
  CopyCut(ssid, sizeof ssid, creds.ssid);
  CopyCut(key, sizeof key, creds.password);
  char current[kSlotSize];
  if (ssid[0] != '\0') {
    // With a base name of "Cam and the given name home, Unquoted drops the quote and the line
    // reads SSID="Cam_home".
    text += "SSID=\"" + OneLine(Unquoted(baseName.c_str()).c_str()) + "_" + OneLine(ssid) + "\"\n";
  } else {
    CopyCut(current, sizeof current, cfg.slot[kSsid]);
    // The slot's value is already quoted, so it is unquoted first to avoid doubled quotes.
    text += "SSID=\"" + OneLine(Unquoted(current).c_str()) + "\"\n";
  }
  if (key[0] != '\0') {
    text += "WPAPSK=\"" + OneLine(key) + "\"\n";
  } else {
    CopyCut(current, sizeof current, cfg.slot[kWpaPsk]);
    text += "WPAPSK=\"" + OneLine(Unquoted(current).c_str()) + "\"\n";
  }
  return text;
}

// Returns 1 once the new file is in place and -1 on failure. An empty name or key is allowed and
// means that the current one is kept.
int SaveUserConfig(const NET_AP_CONFIG& cfg, const NETDEVICE_NETCONFIG& creds, const LogModule* log) {
  const LogModule& out = Log(log);
  char ssid[sizeof creds.ssid + 1];
  char key[sizeof creds.password + 1];
  CopyCut(ssid, sizeof ssid, creds.ssid);
  CopyCut(key, sizeof key, creds.password);
  // Checked before any file is touched, so a refused name or key leaves the user copy as it was.
  if ((ssid[0] != '\0' && !ValidSsid(ssid)) || (key[0] != '\0' && !ValidKey(key))) {
    BB_LOG(out, -1, "[Save User Network Config] refused: network name or key not acceptable\n");
    return -1;
  }

  std::string text;
  try {
    text = BuildSaveText(cfg, ReadBaseName(), creds);
  } catch (const std::bad_alloc&) {
    BB_LOG(out, -1, "[Save User Network Config] can't alloc memory\n");
    return -1;
  }

  // Written beside the user copy and renamed over it: the copy is always
  // either the old file or the whole new one.
  std::string path = bb::board::Path(kUserFile);
  std::string tmp = path + ".tmp";
  // Mode 0600 because the text holds the network key; O_TRUNC clears what an interrupted save may
  // have left.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    BB_LOG(out, -1, "[Save User Network Config] can't create new config file(%s)\n", kUserFile);
    return -1;
  }
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop goes on from done and retries when a
    // signal interrupts it.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // Synced before the rename, so that a power loss does not leave the new name on data that never
  // reached the disk.
  bool ok = done == text.size() && ::fsync(fd) == 0;
  // close comes first in the condition so that the descriptor is released even when writing
  // failed.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    BB_LOG(out, -1, "[Save User Network Config] can't write config data\n");
    ::unlink(tmp.c_str());
    return -1;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    BB_LOG(out, -1, "[Save User Network Config] can't create new config file(%s)\n", kUserFile);
    ::unlink(tmp.c_str());
    return -1;
  }
  std::string dir = path.substr(0, path.rfind('/'));
  // Syncing the directory makes the rename itself last. It is a best effort: the new file is
  // already in place, so a failure here does not fail the save.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }

  if (out.On(0)) {
    std::string shown;
    ForEachLine(text, [&](const std::string& line) {
      // Leaves the network key out of the log.
      if (line.compare(0, 7, "WPAPSK=") != 0) shown += line + "\n";
    });
    out.Write("[Save User Network Config]\n%s", shown.c_str());
  }
  return 1;
}

// Returns 1 when there was a user file, even if removing it failed, so the caller must look at
// error too; 0 means there was none to remove.
int RemoveUserConfig(int* error) {
  *error = 0;
  std::string path = bb::board::Path(kUserFile);
  struct stat st;
  // lstat looks at the name itself, so a symbolic link whose target is gone is still found and
  // removed.
  if (::lstat(path.c_str(), &st) != 0) return 0;
  if (::unlink(path.c_str()) != 0) *error = errno;
  return 1;
}

}  // namespace bb::netcfg
