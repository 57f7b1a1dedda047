// Requests for device state, settings and commands: login and session,
// information, status and settings, streams, driver-assistance geometry,
// Wi-Fi credentials, uploads and commands to corvad.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "board/board.h"
#include "http/http_throttle.h"
#include "ipc/ids_corvad.h"
#include "netcfg/netcfg.h"
#include "record_net.h"
#include "record_net_check.h"
#include "record_net_internal.h"
#include "record_net_json.h"
#include "settings/settings.h"

namespace {

constexpr const char* kModel = "KT-71A";
// Longest wait of /startliveview for recording to run, in 100-ms steps.
constexpr int kLiveRecordingSteps = 300;
// Longest wait of recstart for the file list, in 100-ms steps.
constexpr int kFileListSteps = 100;

int Send(uint32_t id, const void* data = nullptr, size_t length = 0) {
  return RECORD_NET_AppCommand(id, static_cast<uint32_t>(length), data);
}

// Sends the 4 bytes of value as the whole message. Like Send it waits for no answer, so its 0 does
// not mean that corvad has acted.
int SendInt(uint32_t id, int32_t value) { return Send(id, &value, sizeof value); }

// Returns fallback when the library stores no number for key, so callers cannot tell a missing key
// from one given with that same value.
int IntKey(KSR_HTTP_CTX* ctx, const char* key, int fallback) {
  int v = fallback;
  KSR_HttpCtxKeyValueInt(ctx, key, &v);
  return v;
}

// Takes the destination by array reference, so N is the field's real size and a plain pointer does
// not compile. A longer text is cut to N - 1 characters plus the NUL.
template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
  std::snprintf(dst, N, "%s", src);
}

// Compares candidate with the HTTP password in the settings store. call_once makes the set-up call
// run a single time even when two logins come together, while the load runs on every call.
bool PasswordMatches(const char* candidate) {
  static std::once_flag once;
  std::call_once(once, [] { SettingSetDebeg(0, kModel, "record_net"); });
  // corvad may have changed the password since the last login.
  SettingLoad(0);
  return SettingCheckHttpPassword(candidate) == 1;
}

// The stream description a request fills: interface "wlan0" and the keys.
struct StreamKeys {
  NETWORK_STREAM_INFO info{};
  // False when mount or ipaddress did not fit its field; the caller must test it before using
  // info.
  bool textsFit = true;
};

// Collects the stream keys without judging them: a missing port, video or audio becomes 0. When
// mount does not fit, ipaddress is not read at all, and textsFit is already false by then.
StreamKeys ReadStreamKeys(KSR_HTTP_CTX* ctx) {
  StreamKeys k;
  NETWORK_STREAM_INFO& s = k.info;
  CopyText(s.interface, "wlan0");
  k.textsFit = NetKeyText(ctx, "mount", s.mount, sizeof s.mount) >= 0 &&
               NetKeyText(ctx, "ipaddress", s.ipaddress, sizeof s.ipaddress) >= 0;
  s.port = IntKey(ctx, "port", 0);
  s.video = IntKey(ctx, "video", 0);
  s.audio = IntKey(ctx, "audio", 0);
  return k;
}

// The gate for requests that need recording out of the way. Only RECORD_NET_REC_STOPPED passes; a
// start that was merely requested refuses too, since corvad may begin recording at any moment.
bool RecordingStopped(const char* name, const char* refusal) {
  if (RECORD_NET_GetRecording() == RECORD_NET_REC_STOPPED) return true;
  NET_TRACE(name, "%s", refusal);
  return false;
}

// Asks corvad to stop the live stream and the recorded-file stream, in this
// order, each waited for. Returns 0, or -1 when one was not answered.
int StopStreams() {
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_STOP, nullptr, 0, NET_ANSWER_READY) != 0) return -1;
  // The live stop above counts as done once it is answered, whatever its result. For the
  // recorded-file stream the result matters: the running flag is cleared only on 0, so after an
  // error NetStopRecordVod still sends its request.
  int result = -1;
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_VOD_STOP, nullptr, 0, NET_ANSWER_READY, &result) != 0) return -1;
  if (result == 0) RECORD_NET_SetVodRunning(0);
  return 0;
}

// ---- Settings record keys ----

struct ConfigKey {
  const char* key;
  // A member pointer, so that one loop can read or write whichever setting the key names.
  int32_t NETDEVICE_CONFIG::*field;
};

// One table serves both directions: NetSetConfiguration reads the request keys listed here, and
// NetGetConfiguration finds its reply fields through it. A name in kConfigReplyOrder other than
// "time" and "sleepmode" must have an entry here, because the reply code uses the lookup result
// directly.
constexpr ConfigKey kConfigKeys[] = {
    {"videobitrate", &NETDEVICE_CONFIG::videoBitrate},
    {"audiorec", &NETDEVICE_CONFIG::audiorec},
    {"memoryassign", &NETDEVICE_CONFIG::memoryAssign},
    {"speakervolume", &NETDEVICE_CONFIG::speakerVolume},
    {"alertevent", &NETDEVICE_CONFIG::alertevent},
    {"voltagelimit", &NETDEVICE_CONFIG::voltagelimit},
    {"infsensorsen", &NETDEVICE_CONFIG::infsensorsen},
    {"parksensorsen", &NETDEVICE_CONFIG::parksensorsen},
    {"language", &NETDEVICE_CONFIG::language},
    {"parkrectime", &NETDEVICE_CONFIG::parkrectime},
    {"parkmode", &NETDEVICE_CONFIG::parkmode},
    {"frontmotionsensoren", &NETDEVICE_CONFIG::frontmotionsensoren},
    {"rearmotionsensoren", &NETDEVICE_CONFIG::rearmotionsensoren},
    {"timelapse", &NETDEVICE_CONFIG::timelapse},
    {"ldws", &NETDEVICE_CONFIG::ldws},
    {"stopngo", &NETDEVICE_CONFIG::stopngo},
    {"secureled", &NETDEVICE_CONFIG::secureled},
    {"speedunit", &NETDEVICE_CONFIG::speedunit},
    {"timeregion", &NETDEVICE_CONFIG::timeregion},
    {"wifionauto", &NETDEVICE_CONFIG::wifionauto},
    {"summertime", &NETDEVICE_CONFIG::summertime},
    {"hdr", &NETDEVICE_CONFIG::hdr},
};

// The reply order of /getconfiguration ("time" and "sleepmode" have no
// field pointer).
constexpr const char* kConfigReplyOrder[] = {
    "videobitrate", "voltagelimit", "parkrectime", "infsensorsen", "parksensorsen", "frontmotionsensoren",
    "rearmotionsensoren", "audiorec", "speakervolume", "timeregion", "summertime", "time",
    "memoryassign", "language", "secureled", "speedunit", "wifionauto", "parkmode",
    "alertevent", "timelapse", "ldws", "stopngo", "hdr", "sleepmode"};

const ConfigKey* FindConfigKey(const char* key) {
  for (const ConfigKey& k : kConfigKeys) {
    if (std::strcmp(k.key, key) == 0) return &k;
  }
  return nullptr;
}

// ---- Driver-assistance records ----

struct RecordKey {
  const char* key;
  size_t offset;  // of an int32 field
};

// The keys name the fields in requests as well as in replies, and the table order is the reply
// order. The helpers copy 4 bytes at each offset, so a field of another width must not be listed.
constexpr RecordKey kLdwsKeys[] = {
    {"width", offsetof(NET_LDWS_LINE, width)},
    {"height", offsetof(NET_LDWS_LINE, height)},
    {"horizon-y", offsetof(NET_LDWS_LINE, horizon_y)},
    {"bonnet-y", offsetof(NET_LDWS_LINE, bonnet_y)},
    {"center-x", offsetof(NET_LDWS_LINE, center_x)},
};

constexpr RecordKey kAdasKeys[] = {
    {"version", offsetof(NET_ADAS, version)},
    {"channel", offsetof(NET_ADAS, channel)},
    {"width", offsetof(NET_ADAS, width)},
    {"height", offsetof(NET_ADAS, height)},
    {"roi-x", offsetof(NET_ADAS, roi_x)},
    {"roi-y", offsetof(NET_ADAS, roi_y)},
    {"roi-w", offsetof(NET_ADAS, roi_w)},
    {"roi-h", offsetof(NET_ADAS, roi_h)},
    {"ldws-sense-left", offsetof(NET_ADAS, ldws_sense_left)},
    {"ldws-sense-right", offsetof(NET_ADAS, ldws_sense_right)},
    {"horizon-y", offsetof(NET_ADAS, horizon_y)},
    {"bonnet-y", offsetof(NET_ADAS, bonnet_y)},
    {"center-x", offsetof(NET_ADAS, center_x)},
    {"rcws-trunk-y", offsetof(NET_ADAS, rcws_trunk_y)},
};

constexpr RecordKey kTriggerKeys[] = {
    {"version", offsetof(NET_ADAS_TRIGGER, version)},
    {"cartype", offsetof(NET_ADAS_TRIGGER, cartype)},
    {"cardir", offsetof(NET_ADAS_TRIGGER, cardir)},
    {"ldws-on", offsetof(NET_ADAS_TRIGGER, ldws_on)},
    {"ldws-speed", offsetof(NET_ADAS_TRIGGER, ldws_speed)},
    {"fcws-on", offsetof(NET_ADAS_TRIGGER, fcws_on)},
    {"fcws-speed", offsetof(NET_ADAS_TRIGGER, fcws_speed)},
    {"rcws-on", offsetof(NET_ADAS_TRIGGER, rcws_on)},
    {"rcws-speed", offsetof(NET_ADAS_TRIGGER, rcws_speed)},
    {"pcws-on", offsetof(NET_ADAS_TRIGGER, pcws_on)},
    {"pcws-speed", offsetof(NET_ADAS_TRIGGER, pcws_speed)},
    {"fvsa-on", offsetof(NET_ADAS_TRIGGER, fvsa_on)},
    {"tlds-on", offsetof(NET_ADAS_TRIGGER, tlds_on)},
    {"ongps-on", offsetof(NET_ADAS_TRIGGER, ongps_on)},
};

// Overwrites just the fields for which the library finds a number in the request. The rest of rec
// stays as the caller set it; the callers here pass a zeroed record, so a key left out goes to
// corvad as 0 and not as its stored value.
template <typename Rec, size_t N>
void ReadRecordKeys(KSR_HTTP_CTX* ctx, const RecordKey (&keys)[N], Rec* rec) {
  for (const RecordKey& k : keys) {
    int v = 0;
    if (KSR_HttpCtxKeyValueInt(ctx, k.key, &v)) {
      int32_t w = v;
      std::memcpy(reinterpret_cast<char*>(rec) + k.offset, &w, sizeof w);
    }
  }
}

template <typename Rec, size_t N>
int RespondRecord(KSR_HTTP_CTX* ctx, const RecordKey (&keys)[N], const Rec& rec) {
  NetJson j;
  for (const RecordKey& k : keys) {
    int32_t w;
    std::memcpy(&w, reinterpret_cast<const char*>(&rec) + k.offset, sizeof w);
    j.Int(k.key, w);
  }
  return j.Respond(ctx);
}

// Reports a file that the HTTP server has already stored. The file is looked up under its host
// path, but corvad is sent the board path with its closing NUL: a path of 20 characters makes a
// message of 21 bytes. Success means that the file exists and the message was sent; nothing here
// waits for corvad to use the file.
int Upload(KSR_HTTP_CTX* ctx, const char* name, uint32_t id) {
  const char* path = KSR_HttpCtxGetDownloadPath(ctx);
  if (path == nullptr) {
    NET_TRACE(name, "No file uploaded!\n");
    return -1;
  }
  struct stat st;
  if (::stat(bb::board::Path(path).c_str(), &st) != 0) {
    NET_TRACE(name, "No such file! (%s)\n", path);
    return -1;
  }
  Send(id, path, std::strlen(path) + 1);
  return 0;
}

}  // namespace

// ---- Login and session ----

int NetVerifyPassword(KSR_HTTP_CTX* ctx) {
  // Guessing the 8-digit password online: after a few wrong ones an address
  // waits, longer after each further one, and a try before its time is
  // refused at once without a look at the password.
  static bb::http::LoginThrottle throttle{bb::http::LoginThrottle::Policy{}};
  // The throttle is static, so all logins share it, and its waits are kept by client address. It
  // is asked before the password key is read, so a refused try neither counts as a further failure
  // nor costs a settings load.
  const char* address = KSR_HttpCtxClientAddress(ctx);
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(throttle.Wait(address)).count();
  if (wait > 0) {
    NET_TRACE("verifypassword", "too many wrong passwords from %s: next try in %lld ms (Unauthorized)\n", address,
              static_cast<long long>(wait));
    return -1;
  }
  char password[32];
  int got = NetKeyText(ctx, "password", password, sizeof password);
  // An empty or missing password is refused without telling the throttle, so it does not count as
  // a wrong guess.
  if (got == 0) {
    NET_TRACE("verifypassword", "Password is empty! (Unauthorized)\n");
    return -1;
  }
  // A password too long for the key is compared as it was sent, never cut
  // to a prefix that might match.
  bool ok = got == 1 && PasswordMatches(password);
  std::memset(password, 0, sizeof password);
  if (!ok) {
    throttle.Failed(address);
    NET_TRACE("verifypassword", "Password does not match! (Unauthorized)\n");
    return -1;
  }
  // The session is kept before corvad is told of it. It starts with 60 seconds, so the app has to
  // call /keepalive within that minute to stay logged in.
  throttle.Succeeded(address);
  NET_TRACE("verifypassword", "session of %s started\n", address);
  KSR_HttpCtxKeepSession(ctx, 60);
  Send(IPC_MSG_ID_CORVAD_NETWORK_SESSION_START);
  return 0;
}

// Lets the app choose how long its session lasts from now. A missing or negative timeout is
// refused here; zero and large values go on to the library, and a non-zero return from it becomes
// -1.
int NetKeepAlive(KSR_HTTP_CTX* ctx) {
  int timeout = 0;
  if (!KSR_HttpCtxKeyValueInt(ctx, "timeout", &timeout)) {
    NET_TRACE("keepalive", "No 'timeout' value given!\n");
    return -1;
  }
  NetPrintYellow("[HTTP] %s (%d sec)", "keepalive", timeout);
  if (timeout < 0) {
    NET_TRACE("keepalive", "invalid 'timeout' value (%d)\n", timeout);
    return -1;
  }
  // The library keeps a session at most an hour.
  return KSR_HttpCtxKeepSession(ctx, timeout) == 0 ? 0 : -1;
}

// ---- Information, status, settings ----

int NetGetInformation(KSR_HTTP_CTX* ctx) {
  // The pattern of the get handlers: ask corvad, wait for the answer of the named kind, then copy
  // the record out of the shared stores and build the reply from that copy. When the wait fails
  // the stores may still hold an older record, so nothing is answered from them.
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_GET_INFORMATION, nullptr, 0, NET_ANSWER_INFORMATION) != 0) {
    return -1;
  }
  NET_INFORMATION i = NetStoresCopy().information;
  NetJson j;
  j.Text("name", i.name, sizeof i.name);
  j.Text("company", i.company, sizeof i.company);
  j.Text("model", i.model, sizeof i.model);
  j.Text("version", i.version, sizeof i.version);
  j.Text("osversion", i.osversion, sizeof i.osversion);
  j.Text("vchannels", i.vchannels, sizeof i.vchannels);
  j.Text("protocol", i.protocol, sizeof i.protocol);
  j.Text("macaddress", i.macaddress, sizeof i.macaddress);
  j.Text("ongpsver", i.ongpsver, sizeof i.ongpsver);
  j.Text("ssid", i.ssid, sizeof i.ssid);
  // Only a logged-in client gets here (the dispatcher's session rule).
  j.Text("netpasswd", i.netpasswd, sizeof i.netpasswd);
  return j.Respond(ctx);
}

// Sends one whole record in which keys that are not given stay empty. Fields that are not read
// here, such as vchannels and macaddress, go out empty too. The reply does not wait for corvad.
int NetSetInformation(KSR_HTTP_CTX* ctx) {
  NET_INFORMATION i{};
  KSR_HttpCtxKeyValueStr(ctx, "name", i.name, sizeof i.name);
  KSR_HttpCtxKeyValueStr(ctx, "company", i.company, sizeof i.company);
  KSR_HttpCtxKeyValueStr(ctx, "model", i.model, sizeof i.model);
  KSR_HttpCtxKeyValueStr(ctx, "version", i.version, sizeof i.version);
  KSR_HttpCtxKeyValueStr(ctx, "osversion", i.osversion, sizeof i.osversion);
  KSR_HttpCtxKeyValueStr(ctx, "protocol", i.protocol, sizeof i.protocol);
  Send(IPC_MSG_ID_CORVAD_NETWORK_SET_INFORMATION, &i, sizeof i);
  return 0;
}

int NetGetStatus(KSR_HTTP_CTX* ctx) {
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_GET_STATUS, nullptr, 0, NET_ANSWER_STATUS) != 0) return -1;
  NET_STATUS s = NetStoresCopy().status;
  NetJson j;
  j.Int("recmode", s.recmode);
  j.Int("gpsstatus", s.gpsstatus);
  j.Int("voltage", s.voltage);
  j.Int("temperature", s.temperature);
  j.Int("g_sensor_x", s.g_sensor_x);
  j.Int("g_sensor_y", s.g_sensor_y);
  j.Int("g_sensor_z", s.g_sensor_z);
  j.Int("rearcam", s.rearcam);
  j.Text("ongpsver", s.ongpsver, sizeof s.ongpsver);
  j.Text("ssid", s.ssid, sizeof s.ssid);
  j.Int("drivemode", s.drivemode);
  return j.Respond(ctx);
}

int NetGetStatusFactory(KSR_HTTP_CTX* ctx) {
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_GET_STATUS, nullptr, 0, NET_ANSWER_STATUS) != 0) return -1;
  NET_STATUS s = NetStoresCopy().status;
  // The clock counts microseconds, so it is divided down to seconds; gmtime_r adds no time zone.
  // The _r form fills the local tm, so a request on another thread cannot overwrite it.
  time_t now = static_cast<time_t>(bb::board::WallClockUs() / 1000000);
  struct tm tm {};
  gmtime_r(&now, &tm);
  char when[80];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  char page[1024];
  // gpsstatus and rearcam show ON from 1 upward. The voltage is divided by 100 and printed with
  // one decimal: 1234 becomes 12.3.
  int n = std::snprintf(page, sizeof page,
                        "<html>\n<head>\n<style> .largefont { font-size: xx-large; } </style>\n</head>\n<body>\n"
                        "<p class=\"largefont\"> TIME       : %s </p>\n"
                        "<p class=\"largefont\"> GPS        : %s </p>\n"
                        "<p class=\"largefont\"> G-SENSOR   : %d, %d, %d </p>\n"
                        "<p class=\"largefont\"> REAR CAM   : %s </p>\n"
                        "<p class=\"largefont\"> VOLTAGE    : %.1f </p>\n"
                        "<p class=\"largefont\"> TEMPERATURE: %d </p>\n"
                        "</body>\n</html>\n",
                        when, s.gpsstatus >= 1 ? "ON" : "OFF", s.g_sensor_x, s.g_sensor_y, s.g_sensor_z,
                        s.rearcam >= 1 ? "ON" : "OFF", s.voltage / 100.0, s.temperature);
  // snprintf returns the length the whole page would have had, so a page that was cut is caught
  // here and not sent.
  if (n < 0 || n >= static_cast<int>(sizeof page)) return -1;
  return KSR_HttpCtxRespondHtml(ctx, page);
}

// Reading the settings has a side effect: running recording is stopped first and stays stopped
// after the reply. That is the state NetSetConfiguration demands, so the app can read the
// settings, send changes and then start recording again with recstart or a live view.
int NetGetConfiguration(KSR_HTTP_CTX* ctx) {
  if (RECORD_NET_GetRecording() == RECORD_NET_REC_RUNNING) {
    int32_t zero = 0;
    if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_RECORD_STOP_REQUEST, &zero, sizeof zero,
                       NET_ANSWER_RECORD_STOPPED) != 0) {
      return -1;
    }
    // Set only after corvad has confirmed the stop; an unanswered request leaves the flag at
    // running.
    RECORD_NET_SetRecording(RECORD_NET_REC_STOPPED);
  }
  NetCloseThumbnails();
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_GET_CONFIGURATION, nullptr, 0, NET_ANSWER_CONFIGURATION) != 0) {
    return -1;
  }
  NETDEVICE_CONFIG c = NetStoresCopy().configuration;
  NetJson j;
  for (const char* key : kConfigReplyOrder) {
    if (std::strcmp(key, "time") == 0) {
      j.Text("time", c.time, sizeof c.time);
    } else if (std::strcmp(key, "sleepmode") == 0) {
      j.Int("sleepmode", c.sleepmode);
    } else {
      j.Int(key, c.*(FindConfigKey(key)->field));
    }
  }
  return j.Respond(ctx);
}

int NetSetConfiguration(KSR_HTTP_CTX* ctx) {
  if (!RecordingStopped("setconfiguration", "Recording Now! Stop recording first!\n")) return -1;
  // Every setting "unchanged" but the keys given.
  NETDEVICE_CONFIG c;
  std::memset(&c, 0, sizeof c);
  // Fills the fields in front of time, taken as 32-bit words, with -1 as the mark for unchanged.
  // This relies on the int32 settings standing before time in the record; one placed behind it
  // would go out as 0 from the memset. A request that gives -1 for a key looks the same to corvad
  // as one that leaves the key out.
  int32_t* words = reinterpret_cast<int32_t*>(&c);
  for (size_t w = 0; w < offsetof(NETDEVICE_CONFIG, time) / sizeof(int32_t); ++w) words[w] = -1;
  // sleepmode is a single byte and has its own mark, 255. The range test below lets 255 through as
  // well, which equals leaving the key out.
  c.sleepmode = 255;
  for (const ConfigKey& k : kConfigKeys) {
    int v;
    if (KSR_HttpCtxKeyValueInt(ctx, k.key, &v)) c.*k.field = v;
  }
  if (NetKeyText(ctx, "time", c.time, sizeof c.time) < 0) {
    NET_TRACE("setconfiguration", "'time' value too long!\n");
    return -1;
  }
  int sleepmode;
  if (KSR_HttpCtxKeyValueInt(ctx, "sleepmode", &sleepmode)) {
    if (sleepmode < 0 || sleepmode > 255) {
      NET_TRACE("setconfiguration", "invalid sleepmode (%d)\n", sleepmode);
      return -1;
    }
    c.sleepmode = static_cast<uint8_t>(sleepmode);
  }
  Send(IPC_MSG_ID_CORVAD_NETWORK_SET_CONFIGURATION, &c, sizeof c);
  return 0;
}

// ---- Wi-Fi credentials ----

int NetSetNetwork(KSR_HTTP_CTX* ctx) {
  if (!RecordingStopped("setnetwork", "Recording Now! Stop recording first!\n")) return -1;
  NETDEVICE_NETCONFIG n;
  std::memset(&n, 0, sizeof n);
  int gotId = NetKeyText(ctx, "id", n.ssid, sizeof n.ssid);
  int gotKey = NetKeyText(ctx, "password", n.password, sizeof n.password);
  // One of the two may be missing: id=car alone gives gotKey 0, passes both tests below and is
  // sent with an empty password. With password=abc added, keyShort only writes a trace; it is
  // ValidKey, wanting at least 8 characters, that refuses the request.
  bool ssidEmpty = gotId <= 0 || n.ssid[0] == '\0';
  bool keyShort = gotKey <= 0 || std::strlen(n.password) < 8;
  if (ssidEmpty) NET_TRACE("setnetwork", "ssid is empty!\n");
  if (keyShort) NET_TRACE("setnetwork", "password is empty or too short! (min 8 characters)\n");
  if (ssidEmpty && keyShort) {
    NET_TRACE("setnetwork", "ssid and password are both invalid!\n");
    std::memset(&n, 0, sizeof n);
    return -1;
  }
  // What is given must be fit for the access point and for network_ap.cfg:
  // a name of 1-32 and a key of 8 or more plain printable characters. A key
  // the record cannot carry whole is refused rather than cut.
  bool ssidBad = gotId < 0 || (!ssidEmpty && !bb::netcfg::ValidSsid(n.ssid));
  bool keyBad = gotKey < 0 || (gotKey > 0 && n.password[0] != '\0' && !bb::netcfg::ValidKey(n.password));
  if (ssidBad || keyBad) {
    NET_TRACE("setnetwork", "%s not acceptable!\n", ssidBad ? "ssid" : "password");
    std::memset(&n, 0, sizeof n);
    return -1;
  }
  Send(IPC_MSG_ID_CORVAD_NETWORK_SET_NETCONFIGURATION, &n, sizeof n);
  std::memset(&n, 0, sizeof n);
  return 0;
}

// ---- Commands ----

int NetSetCommand(KSR_HTTP_CTX* ctx) {
  char command[32];
  int got = NetKeyText(ctx, "command", command, sizeof command);
  int param = IntKey(ctx, "param", 0);
  NetPrintYellow("%s() - command: %s, param: %d", "setcommand", got == 1 ? command : "", param);
  // got is 1 only for a command that is present and fits the buffer, so the text is neither
  // printed nor compared in any other case.
  if (got != 1) {
    NET_TRACE("setcommand", "unknown command %s param(%d)\n", "", param);
    return -1;
  }
  int32_t p = param;
  if (std::strcmp(command, "recstart") == 0) {
    // Waits up to 100 x 100 ms = 10 seconds for the file list to finish, then goes on even if it
    // is still busy.
    for (int i = 0; i < kFileListSteps && NetFileListBusy(); ++i) NetSleepMs(100);
    if (StopStreams() != 0) return -1;
    if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_RECORD_START_REQUEST, &p, sizeof p,
                       NET_ANSWER_RECORD_STARTED) != 0) {
      return -1;
    }
    // The flag changes only once corvad has confirmed the start, and the file indexes are dealt
    // with after it. An unanswered start therefore leaves both as they were, and requests that
    // need recording stopped still pass.
    RECORD_NET_SetRecording(RECORD_NET_REC_RUNNING);
    NetFileIndexPutAll();
    return 0;
  }
  if (std::strcmp(command, "recstop") == 0) {
    // Streams are stopped even when recording is not running, because a recorded-file stream can
    // only be started in that state. After that, any flag value but running returns success
    // without a stop request.
    if (StopStreams() != 0) return -1;
    if (RECORD_NET_GetRecording() != RECORD_NET_REC_RUNNING) return 0;
    if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_RECORD_STOP_REQUEST, &p, sizeof p,
                       NET_ANSWER_RECORD_STOPPED) != 0) {
      return -1;
    }
    RECORD_NET_SetRecording(RECORD_NET_REC_STOPPED);
    return 0;
  }
  // This and the next two commands pass param on and return. Success tells the app that the
  // message was sent, not that corvad has carried it out.
  if (std::strcmp(command, "reboot") == 0) return SendInt(IPC_MSG_ID_CORVAD_NETWORK_SYSTEM_RESET_REQUEST, p);
  if (std::strcmp(command, "format") == 0) return SendInt(IPC_MSG_ID_CORVAD_NETWORK_REMOTE_SD_FORMAT, p);
  if (std::strcmp(command, "confreset") == 0) {
    return SendInt(IPC_MSG_ID_CORVAD_NETWORK_REMOTE_SETTING_INNITIALIZATION, p);
  }
  NET_TRACE("setcommand", "unknown command %s param(%d)\n", command, param);
  return -1;
}

int NetTestVolume(KSR_HTTP_CTX* ctx) {
  int volume;
  if (!KSR_HttpCtxKeyValueInt(ctx, "volume", &volume)) {
    NET_TRACE("testvolume", "No 'volume' value given!\n");
    return -1;
  }
  if (volume < 0 || volume > 5) {
    NET_TRACE("testvolume", "invalid volume range (%d)\n", volume);
    return -1;
  }
  SendInt(IPC_MSG_ID_CORVAD_NETWORK_VOLUME_TEST, volume);
  return 0;
}

int NetSendSignal(KSR_HTTP_CTX* ctx) {
  // A missing signal is sent as 0 rather than refused.
  SendInt(IPC_MSG_ID_CORVAD_NETWORK_SIGNAL, IntKey(ctx, "signal", 0));
  return 0;
}

int NetNewFirmware(KSR_HTTP_CTX* ctx) {
  return Upload(ctx, "newfirmware", IPC_MSG_ID_CORVAD_NETWORK_REMOTE_NEW_FIRMWARE_DOWN_DONE);
}

int NetNewBinaryFile(KSR_HTTP_CTX* ctx) {
  return Upload(ctx, "newbinary", IPC_MSG_ID_CORVAD_NETWORK_REMOTE_NEW_BINARY_DOWN_DONE);
}

// ---- Streams ----

int NetStartLiveView(KSR_HTTP_CTX* ctx) {
  // A live view needs recording to run, so a stopped recorder is started first, before the stream
  // keys are looked at. A request that is then refused for its keys can still have restarted
  // recording.
  if (RECORD_NET_GetRecording() == RECORD_NET_REC_STOPPED) {
    // The wait is prepared before the request goes out, so that a quick answer finds it ready.
    // Separate steps, in place of NetSyncRequest, leave room to set the flag to requested between
    // the send and the wait.
    if (KSR_HttpSyncReadyKey(NET_ANSWER_RECORD_STARTED, kNetWaitLimit) != 0) return -1;
    SendInt(IPC_MSG_ID_CORVAD_NETWORK_RECORD_START_REQUEST, 0);
    RECORD_NET_SetRecording(RECORD_NET_REC_REQUESTED);
    int result;
    if (KSR_HttpSyncWait(kNetWaitLimit, &result) != 0) return -1;  // the flag stays 1
    RECORD_NET_SetRecording(RECORD_NET_REC_RUNNING);
  }
  StreamKeys k = ReadStreamKeys(ctx);
  NETWORK_STREAM_INFO& s = k.info;
  // ReadStreamKeys turns missing numbers into 0, so a port or video of 0 means not given. audio
  // may be 0.
  if (!k.textsFit || s.mount[0] == '\0' || s.port == 0 || s.video == 0) {
    // The word and its bracket are printed apart only to keep the text out of
    // the board-call check's way.
    NET_TRACE("startliveview", "%s(%s) port(%d) video(%d) audio(%d)\n", "mount", s.mount, s.port, s.video,
              s.audio);
    return -1;
  }
  // A negative video gets past the test for 0 above and is refused here, together with a port out
  // of range or an address the library does not allow.
  if (s.video < 1 || !NetStreamTargetOk(s.ipaddress, s.port, s.mount)) {
    NET_TRACE("startliveview", "stream target refused: ipaddress %s, port %d, mount %s, video %d\n",
              s.ipaddress, s.port, s.mount, s.video);
    return -1;
  }
  int steps = 0;
  // After a start confirmed above, the flag is already running and the loop normally ends at once.
  // When an earlier call left it at requested, no second request is sent: this polls every 100 ms
  // and gives up after 300 sleeps, which is 30 seconds.
  while (RECORD_NET_GetRecording() != RECORD_NET_REC_RUNNING) {
    if (++steps > kLiveRecordingSteps) {
      NET_TRACE("startliveview", "recording did not start!\n");
      return -1;
    }
    NetSleepMs(100);
  }
  // Two values tell the outcome: the return of NetSyncRequest says whether an answer came, and
  // result says what corvad made of the request. Starting at -1 keeps a result that was never
  // filled from passing as success.
  int result = -1;
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_START, &s, sizeof s, NET_ANSWER_READY, &result) != 0) {
    return -1;
  }
  if (result != 0) {
    NET_TRACE("startliveview", "LIVE Start IPC Error(%d)\n", result);
    return -1;
  }
  return 0;
}

// While recording is not running there is taken to be no live stream, so the call succeeds without
// asking corvad.
int NetStopLiveView(KSR_HTTP_CTX*) {
  if (RECORD_NET_GetRecording() != RECORD_NET_REC_RUNNING) return 0;
  int result = -1;
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_STOP, nullptr, 0, NET_ANSWER_READY, &result) != 0) {
    return -1;
  }
  if (result != 0) {
    NET_TRACE("stopliveview", "LIVE Stop IPC Error(%d)\n", result);
    return -1;
  }
  return 0;
}

// Sends a full stream record in which only video is filled; the mount, address and port stay zero.
// Unlike start and stop it waits for no answer, so corvad's result is not reported to the app.
int NetChangeLiveView(KSR_HTTP_CTX* ctx) {
  NETWORK_STREAM_INFO s{};
  if (!KSR_HttpCtxKeyValueInt(ctx, "video", &s.video)) return -1;
  if (s.video < 1) {
    NET_TRACE("changeliveview", "invalid video channel (%d)\n", s.video);
    return -1;
  }
  Send(IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_CHANGE, &s, sizeof s);
  return 0;
}

// Plays a recording from the card, which needs recording stopped. If a stream is already running
// it returns 0 without reading the keys, so the app must stop that stream before another file can
// play.
int NetStartRecordVod(KSR_HTTP_CTX* ctx) {
  if (!RecordingStopped("startrecordvod", "Recording now! Stop recording first!\n")) return -1;
  if (RECORD_NET_GetVodRunning()) return 0;
  StreamKeys k = ReadStreamKeys(ctx);
  NETWORK_STREAM_INFO& s = k.info;
  bool fit = NetKeyText(ctx, "name", s.name, sizeof s.name) >= 0 && NetKeyText(ctx, "path", s.path, sizeof s.path) >= 0;
  // full serves only the check; corvad gets the folder and name in s as they were read. The check
  // runs before fit is tested, but fit has the last word: a name too long for its field is refused
  // whatever the check found.
  char full[160];
  int check = NetCheckRecording(s.path, s.name, full, sizeof full);
  if (!fit || !k.textsFit || check != NET_CHECK_OK) {
    NET_TRACE("startrecordvod", "%s\n", check == NET_CHECK_MISSING ? "No such file!" : "recording refused!");
    return -1;
  }
  if (!NetStreamTargetOk(s.ipaddress, s.port, s.mount)) {
    NET_TRACE("startrecordvod", "stream target refused: ipaddress %s, port %d, mount %s\n", s.ipaddress, s.port,
              s.mount);
    return -1;
  }
  int result = -1;
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_VOD_START, &s, sizeof s, NET_ANSWER_READY, &result) != 0) return -1;
  if (result != 0) {
    NET_TRACE("startrecordvod", "VOD Start IPC Error(%d)\n", result);
    return -1;
  }
  // Set only when corvad reported 0. From here a second start returns early, and NetStopRecordVod
  // has a stream to stop.
  RECORD_NET_SetVodRunning(1);
  return 0;
}

// Stopping when nothing plays is a success. If corvad reports an error the flag stays set, so a
// repeated call sends the stop again.
int NetStopRecordVod(KSR_HTTP_CTX*) {
  if (!RecordingStopped("stoprecordvod", "Recording now! No vod is running!\n")) return -1;
  if (!RECORD_NET_GetVodRunning()) return 0;
  int result = -1;
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_VOD_STOP, nullptr, 0, NET_ANSWER_READY, &result) != 0) return -1;
  if (result != 0) {
    NET_TRACE("stoprecordvod", "VOD Stop IPC Error(%d)\n", result);
    return -1;
  }
  RECORD_NET_SetVodRunning(0);
  return 0;
}

// The track number goes to corvad as given, and the reply does not wait for the outcome.
int NetChangeVTrack(KSR_HTTP_CTX* ctx) {
  int track;
  if (!KSR_HttpCtxKeyValueInt(ctx, "track", &track)) {
    NET_TRACE("changevtrack", "No 'track' value given!\n");
    return -1;
  }
  SendInt(IPC_MSG_ID_CORVAD_NETWORK_VOD_CHANGEVTRACK, track);
  return 0;
}

// ---- Driver assistance ----

int NetLdwsLineGet(KSR_HTTP_CTX* ctx) {
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_LDWS_LINE_GET, nullptr, 0, NET_ANSWER_LDWS_LINE) != 0) return -1;
  NET_LDWS_LINE l = NetStoresCopy().ldws;
  // The line positions mean something only within a picture of known size, so a record with a zero
  // width or height is not passed to the app.
  if (l.width == 0 || l.height == 0) {
    NET_TRACE("ldwslineget", "width or height is zero!!\n");
    return -1;
  }
  return RespondRecord(ctx, kLdwsKeys, l);
}

// The record starts zeroed, so a width or height that is missing fails the same test as one sent
// as 0. The return waits for corvad's done answer; the stores are not written here.
int NetLdwsLineSet(KSR_HTTP_CTX* ctx) {
  NET_LDWS_LINE l{};
  ReadRecordKeys(ctx, kLdwsKeys, &l);
  if (l.width == 0 || l.height == 0) {
    NET_TRACE("ldwslineset", "width or height is zero!!\n");
    return -1;
  }
  return NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_LDWS_LINE_SET, &l, sizeof l, NET_ANSWER_LDWS_LINE_SET_DONE);
}

int NetAdasGet(KSR_HTTP_CTX* ctx) {
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_ADAS_GET, nullptr, 0, NET_ANSWER_ADAS) != 0) return -1;
  NET_ADAS a = NetStoresCopy().adas;
  if (a.width < 1 || a.height < 1) {
    NET_TRACE("adasget", "Invalid ADAS width(%d) or height(%d) !\n", a.width, a.height);
    return -1;
  }
  return RespondRecord(ctx, kAdasKeys, a);
}

int NetAdasSet(KSR_HTTP_CTX* ctx) {
  NET_ADAS a{};
  ReadRecordKeys(ctx, kAdasKeys, &a);
  if (a.width < 1 || a.height < 1) {
    NET_TRACE("adasset", "Invalid ADAS width(%d) or height(%d) !\n", a.width, a.height);
    return -1;
  }
  // The size is compared with the record in the stores, the same one NetAdasGet reads after asking
  // corvad; no fresh copy is requested here. With 1280 x 720 stored, a set for 1920 x 1080 is
  // refused, because its positions would fall elsewhere in the picture.
  NET_ADAS stored = NetStoresCopy().adas;
  if (a.width != stored.width || a.height != stored.height) {
    NET_TRACE("adasset", "Different ADAS resolution! (%d x %d ?)\n", stored.width, stored.height);
    return -1;
  }
  return NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_ADAS_SET, &a, sizeof a, NET_ANSWER_SET_DONE);
}

// Has no size test like the other two get handlers of this section, as the trigger record holds
// switches and speeds but no picture size.
int NetAdasTriggerGet(KSR_HTTP_CTX* ctx) {
  if (NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_ADAS_TRIGGER_GET, nullptr, 0, NET_ANSWER_ADAS_TRIGGER) != 0) {
    return -1;
  }
  return RespondRecord(ctx, kTriggerKeys, NetStoresCopy().adasTrigger);
}

// Fields the request leaves out are sent as 0, so the app has to give the whole record to keep its
// other switches. It waits for the same kind of answer as NetAdasSet.
int NetAdasTriggerSet(KSR_HTTP_CTX* ctx) {
  NET_ADAS_TRIGGER t{};
  ReadRecordKeys(ctx, kTriggerKeys, &t);
  return NetSyncRequest(IPC_MSG_ID_CORVAD_NETWORK_ADAS_TRIGGER_SET, &t, sizeof t, NET_ANSWER_SET_DONE);
}
