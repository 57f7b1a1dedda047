// Every record that crosses programs, filled field by field with known
// values, against the bytes committed in record_image.txt. The same test runs
// in the host's build and in the device's (armhf, under emulation), so both
// give every record the same bytes: field widths, padding, byte order and
// float format alike.
//
// After a record was changed on purpose, write the image anew with
//   BB_UPDATE_RECORD_IMAGE=1 ctest --preset asan -R RecordImage
// and check that only the records meant to change did.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "ipc/ipc_message.h"
#include "records/records.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Put and the Fill overloads call each other: an overload hands its record's fields to the Filler,
// and Put hands a field that is itself a record back to the overload for that type. Nesting of any
// depth is walked this way with one running count.
class Filler;

// The field lists of the records inside records. Fields named pad* stay 0,
// as every sender leaves them.
void Fill(Filler& f, CORREX_TIMELAPSE& r);
void Fill(Filler& f, CORREX_MOTION& r);
void Fill(Filler& f, CORREX_BITRATE& r);
void Fill(Filler& f, CORREX_FPS& r);
void Fill(Filler& f, CORREX_RESOLUTION& r);
void Fill(Filler& f, CORREX_FIXED_SIZE& r);
void Fill(Filler& f, CORREX_SD_RATIO& r);
void Fill(Filler& f, CORREX_PIP_RECT& r);
void Fill(Filler& f, CORREX_PIP& r);
void Fill(Filler& f, CORREX_ADAS_PARAM& r);
void Fill(Filler& f, SD_INFO& r);
void Fill(Filler& f, WIRE_TM& r);
void Fill(Filler& f, BB_TM& r);
void Fill(Filler& f, CO2_SENSOR_INFO& r);
void Fill(Filler& f, DEBUG_MODE& r);
void Fill(Filler& f, GPS_SENSITIVITY& r);
void Fill(Filler& f, CORMIRA_ZOOM& r);
void Fill(Filler& f, AUTO_REC_CHANGE_ENTRY& r);

// Gives each field the next bytes of a running count (1 to 255, then 1
// again), lowest byte first, so each byte of an image shows which field put
// it there. A float gets the next count plus one half, exact in binary.
class Filler {
 public:
  // The comma fold runs left to right, so the order of the arguments decides which bytes of the
  // count each field gets. Swapping two names in a list can change the image even though the
  // record's layout is the same.
  template <typename... Fields>
  void operator()(Fields&... fields) {
    (Put(fields), ...);
  }

 private:
  // The kind of T picks the branch at compile time. Arrays go element by element, so character
  // arrays are filled to their last byte and end without a terminating zero. A type that is
  // neither array, integer nor float needs its own Fill overload, or the build fails.
  template <typename T>
  void Put(T& v) {
    if constexpr (std::is_array_v<T>) {
      for (auto& e : v) Put(e);
    } else if constexpr (std::is_integral_v<T>) {
      uint64_t u = 0;
      // The value is built by shifts, not by copying bytes, so the machine's byte order shows in
      // the image. A four-byte field that comes first takes counts 1, 2, 3, 4 and becomes
      // 0x04030201, which a little-endian machine stores as 01 02 03 04. The 64-bit operand keeps
      // shifts above 31 valid.
      for (size_t i = 0; i < sizeof(T); ++i) u |= uint64_t{Next()} << (8 * i);
      v = static_cast<T>(u);
    } else if constexpr (std::is_floating_point_v<T>) {
      // A float uses up one count whatever its width. A count of 5 gives 5.5, stored in a
      // little-endian IEEE single as 00 00 b0 40, so zero bytes inside a float are part of its
      // value and not padding.
      v = static_cast<T>(Next()) + static_cast<T>(0.5);
    } else {
      Fill(*this, v);
    }
  }
  // After 255 comes 1, not 0, so no byte put into an integer looks like the zeros that ImageOf
  // leaves in padding.
  uint8_t Next() { return count_ = static_cast<uint8_t>(count_ == 255 ? 1 : count_ + 1); }
  // Starts at 0 so that the first call of Next gives 1.
  uint8_t count_ = 0;
};

// These lists are kept by hand. A field missing from one still compiles; it stays 0 in the image
// just as padding does, so a new field has to be added to its list to be told apart from a gap.
void Fill(Filler& f, CORREX_TIMELAPSE& r) {
  f(r.timelapseDrive, r.timelapsePark, r.timelapseDriveCapFPS, r.timelapseParkCapFPS, r.timelapseDriveEncFPS,
    r.timelapseParkEncFPS, r.timelapseDrivePlayFPS, r.timelapseParkPlayFPS, r.timelapseDriveGOP, r.timelapseParkGOP,
    r.timelapseDrivePCnt, r.timelapseParkPCnt, r.timelapseDriveDuration, r.timelapseParkDuration);
}
void Fill(Filler& f, CORREX_MOTION& r) {
  f(r.frontMotionSense, r.frontMotionParam, r.rearMotionEnable, r.rearMotionSense, r.rearMotionParam);
}
void Fill(Filler& f, CORREX_BITRATE& r) {
  f(r.driveFrontBitrate, r.driveRearBitrate, r.parkFrontBitrate, r.parkRearBitrate);
}
void Fill(Filler& f, CORREX_FPS& r) { f(r.driveCapFPS, r.parkCapFPS, r.driveEncFPS, r.parkEncFPS); }
void Fill(Filler& f, CORREX_RESOLUTION& r) {
  f(r.captureWidth, r.captureHeight, r.driveEncWidth, r.driveEncHeight, r.parkEncWidth, r.parkEncHeight);
}
void Fill(Filler& f, CORREX_FIXED_SIZE& r) {
  f(r.fixedDrv, r.fixedEvt, r.fixedPark, r.fixedUser, r.fixedJpeg, r.fixedParkEvt);
}
void Fill(Filler& f, CORREX_SD_RATIO& r) {
  f(r.ratioDrive, r.ratioPark, r.ratioEvent, r.ratioManual, r.numManual, r.numEventJpeg, r.numUserJpeg,
    r.reserved28, r.infEnable, r.evtEnable, r.parkEnable, r.userEnable, r.ejpegEnable, r.ujpegEnable);
}
void Fill(Filler& f, CORREX_PIP_RECT& r) {
  f(r.startx, r.starty, r.width, r.height, r.enable, r.flip, r.top, r.lr, r.zoom);
}
void Fill(Filler& f, CORREX_PIP& r) { f(r.pipType, r.pipPosition, r.front, r.rear); }
void Fill(Filler& f, CORREX_ADAS_PARAM& r) {
  f(r.ldwsLeftAngle, r.ldwsRightAngle, r.heightOffset_init, r.vertex_box_vgap, r.vertex_box_hgap, r.ldwsDebug,
    r.bonnetY, r.centerX, r.stopngoDebug, r.regionMove);
}
void Fill(Filler& f, SD_INFO& r) { f(r.size, r.clusterSize, r.freeSize); }
void Fill(Filler& f, WIRE_TM& r) {
  f(r.tm_sec, r.tm_min, r.tm_hour, r.tm_mday, r.tm_mon, r.tm_year, r.tm_wday, r.tm_yday, r.tm_isdst, r.tm_gmtoff,
    r.tm_zone);
}
void Fill(Filler& f, BB_TM& r) { f(r.year, r.month, r.day, r.hour, r.minute, r.second); }
void Fill(Filler& f, CO2_SENSOR_INFO& r) { f(r.ppm, r.state, r.level, r.highest, r.lowest); }
void Fill(Filler& f, DEBUG_MODE& r) {
  f(r.enable, r.bootlog, r.bootcount, r.bootclear, r.autoevent, r.reserved5, r.autoduration, r.tempon, r.ispdebug,
    r.lcdon, r.templog, r.tempclear, r.voltlog, r.voltclear, r.gpslog, r.gpsclear, r.reserved21);
}
void Fill(Filler& f, GPS_SENSITIVITY& r) {
  f(r.state, r.latitude, r.longitude, r.speed, r.fixType, r.hdop, r.ttff, r.satCount, r.snr, r.satNum);
}
void Fill(Filler& f, CORMIRA_ZOOM& r) { f(r.zoomStep, r.pip, r.x, r.y, r.sw, r.sh, r.dw, r.dh, r.lw, r.lh); }
void Fill(Filler& f, AUTO_REC_CHANGE_ENTRY& r) { f(r.name, r.duration); }

// The records themselves, one count each.
void Fill(Filler& f, IPC_MESSAGE& r) { f(r.queue, r.id, r.length, r.data); }
// Nested records draw on the same count as the fields around them. Widening a field inside one
// therefore changes the values of the fields that follow it as well as their offsets, and the
// first differing byte is the best pointer to the cause.
void Fill(Filler& f, CORREX_INFO& r) {
  f(r.version, r.recordMode, r.realParkMode, r.recordStatus, r.eventStatus, r.snapshotStatus, r.fixedSizeSelect,
    r.rearTotal, r.rearConnect, r.rearIndex, r.rearResolution, r.timelapse, r.motion, r.memoryManage, r.bitrate,
    r.fps, r.resolution, r.fixedSize, r.fileDuration, r.userDataRate, r.userDataEnable, r.speedUnit, r.fixedEnable,
    r.sdRatio, r.reserved508, r.tempOn, r.adas, r.offReason, r.pip, r.adasParam, r.micVolume, r.micMute, r.sdInfo,
    r.returnMute, r.nightVision, r.imageFlag, r.wdr, r.gpsSense, r.rtcTm);
}
void Fill(Filler& f, CORVAD_INFO& r) {
  f(r.model, r.version, r.safecamDbVersion, r.unused64, r.cpuInfo, r.powerStatus, r.settingApplied, r.recordMode,
    r.realParkMode, r.unused88, r.recordStatus, r.eventStatus, r.snapshotStatus, r.adasAlarm, r.unused108,
    r.lcdAlwaysOn, r.cleared110, r.sdReady, r.bootCountOn, r.bootCountFlag2, r.bootCount, r.offCount, r.cleared124,
    r.parkStartTime, r.parkEndTime, r.parkGsensorEventNum, r.parkMotionEventNum, r.networkConnect, r.serverConnect,
    r.menuOn, r.tempDisplay, r.voltageDisplay, r.rearChanged, r.unused166, r.wifiModule, r.wifiOn, r.wifiUserOn,
    r.autoDisplayOff, r.unused171, r.recordRunPending, r.playEnter, r.settingEnter, r.unused184, r.engineeringFlag,
    r.rawRearStatus, r.rawAccStatus, r.rawDcStatus, r.rtcYear, r.rtcMonth, r.rtcDay, r.rtcHour, r.rtcMinute,
    r.rtcSecond, r.extRtcExist, r.rearConnect, r.rearNum, r.rearResolution, r.gpsStatus, r.gpsValid, r.gpsLatitude,
    r.gpsLongitude, r.gpsSpeed, r.distance, r.maxSpeed, r.gpsSnr, r.accStatus, r.voltageType, r.voltageLevel,
    r.temperature, r.sdStatus, r.sdEventSlot, r.sdSize, r.gsensorX, r.gsensorY, r.gsensorZ, r.co2, r.gpsSense,
    r.sysInfo, r.unused334, r.memUsed, r.memTotal, r.cpuUser, r.cpuSystem, r.debugMode);
}
// The fields of the packed sample cannot be bound to references: each is
// filled in a copy and put in place.
template <typename T>
void FillPacked(Filler& f, void* at) {
  // T may be an array type, in which case the copy is the whole array and sizeof covers all its
  // elements. As a local variable the copy is properly aligned, so references to it and to its
  // members are valid.
  T copy;
  // Clears any gaps inside T and fields its Fill leaves alone; otherwise the memcpy below would
  // carry leftover stack bytes into the image.
  std::memset(&copy, 0, sizeof copy);
  f(copy);
  std::memcpy(at, &copy, sizeof copy);
}
void Fill(Filler& f, USERDATA_RECORD& r) {
  // A char pointer, so that the offsets added to it count bytes.
  char* base = reinterpret_cast<char*>(&r);
// decltype of the plain member access gives the declared type, arrays included, without binding a
// reference to the packed field. The lines below run in sequence, so their order sets the count
// just as the argument order does in the other lists.
#define BB_FIELD(field) FillPacked<decltype(r.field)>(f, base + offsetof(USERDATA_RECORD, field))
  BB_FIELD(reserved0);
  BB_FIELD(type);
  BB_FIELD(status);
  BB_FIELD(timeSec);
  BB_FIELD(timeUsec);
  BB_FIELD(gsensorX);
  BB_FIELD(gsensorY);
  BB_FIELD(gsensorZ);
  BB_FIELD(voltage);
  BB_FIELD(lowVoltage);
  BB_FIELD(temperature);
  BB_FIELD(latitude);
  BB_FIELD(longitude);
  BB_FIELD(latitudeWgs84);
  BB_FIELD(longitudeWgs84);
  BB_FIELD(latHemisphere);
  BB_FIELD(lonHemisphere);
  BB_FIELD(speed);
  BB_FIELD(snrTotal);
  BB_FIELD(snrAverage);
  BB_FIELD(snrStrongest);
  BB_FIELD(co2);
  BB_FIELD(reserved66);
  // The whole nested record is filled in the aligned copy, which lets the ordinary GPS_SENSITIVITY
  // overload bind references to its fields.
  BB_FIELD(gpsSensitivity);
  BB_FIELD(reserved354);
  BB_FIELD(micMute);
  BB_FIELD(reserved356);
#undef BB_FIELD
}
void Fill(Filler& f, FSH_USERDATA& r) {
  f(r.reserved0, r.gsensorX, r.gsensorY, r.gsensorZ, r.hemisphere, r.speed, r.latitude, r.longitude, r.time);
}
void Fill(Filler& f, RECORD_STATUS_VAR& r) { f(r.general, r.channel); }
void Fill(Filler& f, NETWORK_STREAM_INFO& r) {
  f(r.ipaddress, r.port, r.interface, r.mount, r.path, r.name, r.reserved260, r.video, r.encoder, r.width, r.height,
    r.bitrate, r.fps, r.audio, r.reserved328, r.playlist, r.ssid, r.wpapsk);
}
void Fill(Filler& f, NETDEVICE_CONFIG& r) {
  f(r.videoBitrate, r.audiorec, r.audioguide, r.memoryAssign, r.speakerVolume, r.alertevent, r.voltagelimit,
    r.infsensorsen, r.parksensorsen, r.language, r.parkrectime, r.parkmode, r.frontmotionsensoren,
    r.rearmotionsensoren, r.timelapse, r.drvtimelapse, r.ldws, r.stopngo, r.secureled, r.speedunit, r.timeregion,
    r.wifionauto, r.summertime, r.hdr, r.safetycam, r.time, r.sleepmode);
}
void Fill(Filler& f, NETDEVICE_NETCONFIG& r) { f(r.ssid, r.password); }
void Fill(Filler& f, REMOVE_FILE_INFO& r) { f(r.type, r.ch, r.path); }
void Fill(Filler& f, CORMIRA_INFO& r) {
  f(r.version, r.filePath, r.playFileType, r.playStatus, r.playTime, r.totalTime, r.playSpeed, r.chNum, r.chWidth,
    r.chHeight, r.pipPos, r.pipType, r.errorStatus, r.reserved336, r.zoom);
}
void Fill(Filler& f, CORMIRA_CAPTURE& r) { f(r.path); }
void Fill(Filler& f, SPEEDCAM_INFO& r) { f(r.cameraClass, r.speedLimit, r.speed, r.reserved12, r.distance); }
void Fill(Filler& f, SDCARD_MASSAGE& r) { f(r.sd1Status, r.sd1Size, r.sd2Status, r.sd2Size); }
void Fill(Filler& f, AUTO_REC_CHANGE_INFO& r) { f(r.count, r.index, r.entries); }
void Fill(Filler& f, POWER_OFF& r) { f(r.command, r.subtype); }
void Fill(Filler& f, NET_INFORMATION& r) {
  f(r.name, r.company, r.model, r.version, r.osversion, r.protocol, r.vchannels, r.macaddress, r.ongpsver, r.ssid,
    r.netpasswd);
}
void Fill(Filler& f, NET_STATUS& r) {
  f(r.bootcount, r.recmode, r.gpsstatus, r.voltage, r.temperature, r.g_sensor_x, r.g_sensor_y, r.g_sensor_z,
    r.rearcam, r.ongpsver, r.ssid, r.drivemode);
}
void Fill(Filler& f, NET_LDWS_LINE& r) { f(r.width, r.height, r.horizon_y, r.bonnet_y, r.center_x); }
void Fill(Filler& f, NET_ADAS& r) {
  f(r.version, r.channel, r.width, r.height, r.roi_x, r.roi_y, r.roi_w, r.roi_h, r.ldws_sense_left,
    r.ldws_sense_right, r.horizon_y, r.bonnet_y, r.center_x, r.rcws_trunk_y, r.reserved56);
}
void Fill(Filler& f, NET_ADAS_TRIGGER& r) {
  f(r.version, r.cartype, r.cardir, r.ldws_on, r.ldws_speed, r.fcws_on, r.fcws_speed, r.rcws_on, r.rcws_speed,
    r.pcws_on, r.pcws_speed, r.fvsa_on, r.tlds_on, r.ongps_on);
}
void Fill(Filler& f, NET_BOOKMARK& r) { f(r.reserved0, r.channel, r.index, r.reserved136, r.offset); }
void Fill(Filler& f, NET_READY& r) { f(r.status); }

// Gives the raw bytes of one filled R, including padding between fields and at the end, so the
// size of the result is sizeof(R) in the build that runs it.
template <typename R>
Bytes ImageOf() {
  R r;
  // Must come before the fill: bytes that no field covers would otherwise be indeterminate, and
  // the comparison could differ from run to run.
  std::memset(&r, 0, sizeof r);
  // A fresh Filler for each record restarts the count at 1, so a change to one record does not
  // disturb the images of the others in the table.
  Filler f;
  Fill(f, r);
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  return Bytes(p, p + sizeof r);
}

struct Record {
  const char* name;
  // Each instance of ImageOf hides its record type behind this one signature, which lets records
  // of different types share an array.
  Bytes (*image)();
};
// The type's name as spelled here becomes the key in the image file, so renaming a record makes
// its lookup fail even when its bytes are unchanged.
#define BB_RECORD(type) {#type, &ImageOf<type>}
// Only records listed here are compared. Their order sets the order in the written file, but the
// comparison goes by name. Some, such as GPS_SENSITIVITY, are also filled inside another record;
// listed alone, their count starts at 1.
const Record kRecords[] = {
    BB_RECORD(IPC_MESSAGE),         BB_RECORD(CORREX_INFO),       BB_RECORD(CORVAD_INFO),
    BB_RECORD(USERDATA_RECORD),     BB_RECORD(FSH_USERDATA),      BB_RECORD(RECORD_STATUS_VAR),
    BB_RECORD(NETWORK_STREAM_INFO), BB_RECORD(NETDEVICE_CONFIG),  BB_RECORD(NETDEVICE_NETCONFIG),
    BB_RECORD(DEBUG_MODE),          BB_RECORD(REMOVE_FILE_INFO),  BB_RECORD(CORMIRA_INFO),
    BB_RECORD(CORMIRA_ZOOM),        BB_RECORD(CORMIRA_CAPTURE),   BB_RECORD(SPEEDCAM_INFO),
    BB_RECORD(GPS_SENSITIVITY),     BB_RECORD(SDCARD_MASSAGE),    BB_RECORD(SD_INFO),
    BB_RECORD(BB_TM),               BB_RECORD(WIRE_TM),           BB_RECORD(CO2_SENSOR_INFO),
    BB_RECORD(AUTO_REC_CHANGE_INFO), BB_RECORD(POWER_OFF),        BB_RECORD(NET_INFORMATION),
    BB_RECORD(NET_STATUS),          BB_RECORD(NET_LDWS_LINE),     BB_RECORD(NET_ADAS),
    BB_RECORD(NET_ADAS_TRIGGER),    BB_RECORD(NET_BOOKMARK),      BB_RECORD(NET_READY),
};
#undef BB_RECORD

// BB_SOURCE_DIR has to be a string literal for the two parts to join at compile time.
const char kImageFile[] = BB_SOURCE_DIR "/tests/common/record_image.txt";

// The image file: "# ..." comment lines; per record a line "NAME SIZE",
// then lines of the offset ("0010:") and up to 16 bytes, in hex.
std::string Write(const std::vector<std::pair<std::string, Bytes>>& images) {
  std::string out =
      "# The bytes of every record that crosses programs, as tests/common/record_image_test.cpp fills them:\n"
      "# the same in the host's build and in the device's.\n";
  // Room enough for a full line: four offset digits, the colon, 16 times three characters and the
  // final zero make 54, and even a 16-digit offset needs only 66.
  char line[80];
  for (const auto& [name, bytes] : images) {
    out += name + " " + std::to_string(bytes.size()) + "\n";
    // A record of 20 bytes gives two lines, "0000:" with 16 bytes and "0010:" with the remaining
    // four.
    for (size_t at = 0; at < bytes.size(); at += 16) {
      int n = std::snprintf(line, sizeof line, "%04zx:", at);
      for (size_t i = at; i < bytes.size() && i < at + 16; ++i)
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %02x", bytes[i]);
      out += std::string(line, static_cast<size_t>(n)) + "\n";
    }
  }
  return out;
}

// Takes the bytes in the order they stand. Neither the size on the name line nor the offsets are
// checked against them; the test compares the number of bytes actually read.
std::map<std::string, Bytes> Read(std::istream& in) {
  std::map<std::string, Bytes> images;
  // Points into the map, which is fine while records are added because std::map does not move its
  // entries. It is null until the first name line, and byte lines before that are ignored.
  Bytes* current = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first.empty()) continue;
    // A first word without a closing colon is a record's name. If a name occurs twice, its later
    // bytes are appended to the same entry.
    if (first.back() != ':') {
      current = &images[first];
      continue;
    }
    // An unsigned and not a uint8_t, because >> into a uint8_t would read a single character
    // instead of a hex number.
    unsigned byte;
    while (current != nullptr && words >> std::hex >> byte) current->push_back(static_cast<uint8_t>(byte));
  }
  return images;
}

TEST(RecordImage, EveryRecordHasTheCommittedBytes) {
  std::vector<std::pair<std::string, Bytes>> images;
  for (const Record& r : kRecords) images.emplace_back(r.name, r.image());

  // Being set is enough, whatever the value. The test then ends as skipped, since comparing
  // against a file it has just written would prove nothing.
  if (std::getenv("BB_UPDATE_RECORD_IMAGE") != nullptr) {
    // The temporary stream replaces the old contents and is closed at the end of this statement.
    std::ofstream(kImageFile) << Write(images);
    GTEST_SKIP() << "wrote " << kImageFile;
  }
  std::ifstream file(kImageFile);
  ASSERT_TRUE(file) << kImageFile;
  const std::map<std::string, Bytes> committed = Read(file);
  for (const auto& [name, bytes] : images) {
    SCOPED_TRACE(name);
    auto it = committed.find(name);
    // Has to be an ASSERT, because the lines below dereference the iterator.
    ASSERT_NE(it, committed.end()) << "not in " << kImageFile;
    // Equal sizes are established first so that the loop can index both sides with i.
    ASSERT_EQ(bytes.size(), it->second.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
      // Stops at the first difference, since one shifted field makes many later bytes differ too.
      // This also ends the whole test, so records further down the table are not compared until
      // this one matches.
      ASSERT_EQ(bytes[i], it->second[i]) << "first difference at byte " << i;
    }
  }
  // Reached only when each name in the table was found, so a different count means extra names in
  // the file, such as a record dropped from kRecords.
  EXPECT_EQ(committed.size(), images.size()) << "the image holds records this test no longer writes";
}

}  // namespace
