// Includes every record header so that their layout checks are compiled,
// and checks what a layout check cannot: that every record fits one
// message, that packed records read correctly from any address, and that
// times survive the trip through the wire form.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "ipc/ipc_ids.h"
#include "ipc/ipc_message.h"
#include "records/records.h"

template <typename... Records>
constexpr bool AllFitOneMessage() {
  return ((sizeof(Records) <= IPC_MESSAGE_DATA_SIZE) && ...);
}
static_assert(AllFitOneMessage<CORVAD_INFO, CORREX_INFO, NETWORK_STREAM_INFO, NETDEVICE_CONFIG,
                               NETDEVICE_NETCONFIG, DEBUG_MODE, USERDATA_RECORD, FSH_USERDATA,
                               RECORD_STATUS_VAR, REMOVE_FILE_INFO, CORMIRA_INFO, CORMIRA_ZOOM,
                               CORMIRA_CAPTURE, SPEEDCAM_INFO, GPS_SENSITIVITY, SDCARD_MASSAGE,
                               BB_TM, CO2_SENSOR_INFO, AUTO_REC_CHANGE_INFO, POWER_OFF, WIRE_TM,
                               NET_INFORMATION, NET_STATUS, NET_LDWS_LINE, NET_ADAS,
                               NET_ADAS_TRIGGER, NET_BOOKMARK, NET_READY>());

// A sample taken from a message at an odd address: the packed fields,
// including the unaligned GPS test record inside it, read back whole.
TEST(Records, UserDataReadsFromAnyAddress) {
  USERDATA_RECORD rec{};
  rec.type = 'f';
  rec.latitude = 3731.1234f;
  rec.longitude = 12702.5f;
  rec.gpsSensitivity.speed = 88;
  rec.gpsSensitivity.hdop = 1.25f;
  rec.gpsSensitivity.snr[29] = 41;
  rec.micMute = 1;

  std::vector<uint8_t> buffer(sizeof rec + 1);
  std::memcpy(buffer.data() + 1, &rec, sizeof rec);
  const auto* odd = reinterpret_cast<const USERDATA_RECORD*>(buffer.data() + 1);
  EXPECT_EQ(odd->type, 'f');
  EXPECT_FLOAT_EQ(odd->latitude, 3731.1234f);
  EXPECT_FLOAT_EQ(odd->longitude, 12702.5f);
  GPS_SENSITIVITY gps = odd->gpsSensitivity;
  EXPECT_EQ(gps.speed, 88u);
  EXPECT_FLOAT_EQ(gps.hdop, 1.25f);
  EXPECT_EQ(gps.snr[29], 41);
  EXPECT_EQ(odd->micMute, 1);

  // The latitude float starts at byte 31, as the recorder reads it.
  float lat;
  std::memcpy(&lat, buffer.data() + 1 + 31, sizeof lat);
  EXPECT_FLOAT_EQ(lat, 3731.1234f);
}

TEST(Records, WireTimeRoundTrip) {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 58;
  t.tm_wday = 4;
  t.tm_yday = 59;
  t.tm_isdst = 0;
  t.tm_gmtoff = 32400;
  t.tm_zone = "KST";

  WIRE_TM w = WireTmFromTm(t);
  EXPECT_EQ(w.tm_zone, 0);  // no pointer leaves the process
  std::tm back = WireTmToTm(w);
  EXPECT_EQ(back.tm_year, 124);
  EXPECT_EQ(back.tm_mon, 1);
  EXPECT_EQ(back.tm_mday, 29);
  EXPECT_EQ(back.tm_hour, 23);
  EXPECT_EQ(back.tm_min, 59);
  EXPECT_EQ(back.tm_sec, 58);
  EXPECT_EQ(back.tm_wday, 4);
  EXPECT_EQ(back.tm_yday, 59);
  EXPECT_EQ(back.tm_gmtoff, 32400);
  EXPECT_EQ(back.tm_zone, nullptr);

  // The clock time inside CORREX_INFO is the same 44 bytes.
  CORREX_INFO info{};
  info.rtcTm = w;
  IPC_MESSAGE m = IpcMakeMessage(IPC_QUEUE_CORVAD, IPC_MSG_ID_CORVAD_ENCODING_RTC_UPDATE, &info.rtcTm,
                                 sizeof info.rtcTm);
  EXPECT_EQ(m.length, 44u);
  WIRE_TM received{};
  EXPECT_EQ(IpcCopyPayload(m, &received, sizeof received), 44u);
  EXPECT_EQ(std::memcmp(&received, &w, sizeof w), 0);
}
