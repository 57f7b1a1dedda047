// Stream descriptions and the records that pass through to correx and
// corlink. corvad keeps one description (corlink's defaults, then correx's
// live-view and file-streaming requests) and hands it to correx; the phone
// app's information and status answers read its SSID and key.
#include <cstring>
#include <string>

#include "app/ipc/app_ipc_handlers.h"
#include "app/ipc/app_ipc_internal.h"
#include "app/ipc/app_message.h"
#include "app/ipc/app_records.h"
#include "app/shell/app_debug.h"
#include "app/state/app_msg_ids.h"
#include "ipc/ipc_ids.h"
#include "records/http_answers.h"
#include "records/network.h"

namespace {

// The record in the message, whole, with every text terminated; false (and
// logged) when the message does not hold exactly one record.
bool TakeStreamInfo(const IPC_MESSAGE& msg, NETWORK_STREAM_INFO* out) {
  if (msg.length != sizeof *out) {
    AppDebug(-1, "app ipc msg : %s : %u bytes, not a %zu-byte stream description; not stored\n",
             AppIpcName(msg.id), msg.length, sizeof *out);
    return false;
  }
  std::memcpy(out, msg.data, sizeof *out);
  AppIpcTerminateField(out->ipaddress);
  AppIpcTerminateField(out->interface);
  AppIpcTerminateField(out->mount);
  AppIpcTerminateField(out->path);
  AppIpcTerminateField(out->name);
  AppIpcTerminateField(out->encoder);
  AppIpcTerminateField(out->ssid);
  AppIpcTerminateField(out->wpapsk);
  return true;
}

void Store(const NETWORK_STREAM_INFO& info) {
  std::lock_guard<std::mutex> lock(AppStreamInfoMutex());
  *AppGetStreamInfo() = info;
}

// The stream requests of the phone app come from a record correx fills only
// with the stream's own fields; the network name and key that corlink
// reported stay as they were, or the information and status answers would
// show them empty until corlink reports again.
void StoreKeepingNetwork(const NETWORK_STREAM_INFO& info) {
  std::lock_guard<std::mutex> lock(AppStreamInfoMutex());
  NETWORK_STREAM_INFO* stored = AppGetStreamInfo();
  NETWORK_STREAM_INFO next = info;
  if (next.ssid[0] == '\0') std::memcpy(next.ssid, stored->ssid, sizeof next.ssid);
  if (next.wpapsk[0] == '\0') std::memcpy(next.wpapsk, stored->wpapsk, sizeof next.wpapsk);
  *stored = next;
}

void LogName(int level, const IPC_MESSAGE& msg) { AppDebug(level, "app ipc msg : %s\n", AppIpcName(msg.id)); }

// Both fields of the credentials record are texts that must end inside it.
bool UsableNetConfig(const IPC_MESSAGE& msg) {
  if (msg.length != sizeof(NETDEVICE_NETCONFIG)) return false;
  NETDEVICE_NETCONFIG c;
  std::memcpy(&c, msg.data, sizeof c);
  return strnlen(c.ssid, sizeof c.ssid) < sizeof c.ssid && strnlen(c.password, sizeof c.password) < sizeof c.password;
}

}  // namespace

bool AppIpcStreamMessage(const IPC_MESSAGE& msg) {
  NETWORK_STREAM_INFO s;
  switch (msg.id) {
    case IPC_MSG_ID_CORVAD_NETWORK_INFO:
      LogName(0, msg);
      if (!TakeStreamInfo(msg, &s)) return true;
      Store(s);
      AppDebug(-1, "Network Info ip:%s, port:%d, mount:%s, ssid:%s\n", s.ipaddress, s.port, s.mount, s.ssid);
      AppRecordIPCStreamInfoCommand();
      return true;
    case IPC_MSG_ID_CORVAD_NETWORK_STREAM_INFO:
      LogName(0, msg);
      if (!TakeStreamInfo(msg, &s)) return true;
      StoreKeepingNetwork(s);
      AppDebug(-1, "ip:%s, port:%d, mount:%s, video:%d, width:%d, height:%d\n", s.ipaddress, s.port, s.mount,
               s.video, s.width, s.height);
      return true;
    case IPC_MSG_ID_CORVAD_NETWORK_SET_INFORMATION: {
      NET_INFORMATION info;
      std::memcpy(&info, msg.data, sizeof info);
      AppDebug(-1, "app ipc msg : %s : network information set (%s)\n", AppIpcName(msg.id),
               AppIpcFieldText(info.name).c_str());
      return true;
    }
    case IPC_MSG_ID_CORVAD_NETWORK_SET_NETCONFIGURATION:
      LogName(0, msg);
      if (!UsableNetConfig(msg)) {
        AppDebug(-1, "app ipc msg : %s : %u bytes, not %zu bytes of two terminated texts; not passed on\n",
                 AppIpcName(msg.id), msg.length, sizeof(NETDEVICE_NETCONFIG));
        return true;
      }
      AppConnectIPCDataCommand(IPC_MSG_ID_CORLINK_CONNECT_RECONFIG, static_cast<int>(msg.length), msg.data);
      return true;
    case IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_START:
      LogName(0, msg);
      if (TakeStreamInfo(msg, &s)) {
        StoreKeepingNetwork(s);
        AppDebug(0, "LIVEVIEW ip:%s, port:%d, audio:%d\n", s.ipaddress, s.port, s.audio);
      }
      AppUiCommand(APP_MSG_ID_UI_NETWORK_LIVE_START);
      return true;
    case IPC_MSG_ID_CORVAD_NETWORK_LIVEVIEW_CHANGE:
      LogName(0, msg);
      if (TakeStreamInfo(msg, &s)) {
        std::lock_guard<std::mutex> lock(AppStreamInfoMutex());
        NETWORK_STREAM_INFO* stored = AppGetStreamInfo();
        stored->video = s.video;
        stored->bitrate = s.bitrate;
        stored->fps = s.fps;
        AppDebug(0, "LIVEVIEW change channel:%d, bitrate:%d, fps:%d\n", s.video, s.bitrate, s.fps);
      }
      AppUiCommand(APP_MSG_ID_UI_NETWORK_LIVE_CHANGE);
      return true;
    case IPC_MSG_ID_CORVAD_NETWORK_VOD_START:
      LogName(0, msg);
      if (TakeStreamInfo(msg, &s)) {
        StoreKeepingNetwork(s);
        AppDebug(0, "VOD ip:%s, port:%d, encfourcc:%s, width:%d, height:%d, bitrate:%d, fps:%d\n", s.ipaddress,
                 s.port, s.encoder, s.width, s.height, s.bitrate, s.fps);
        AppDebug(0, "VOD path:%s, file:%s\n", s.path, s.name);
      }
      AppUiCommand(APP_MSG_ID_UI_NETWORK_VOD_START);
      return true;
    case IPC_MSG_ID_CORVAD_NETWORK_VOD_CHANGEVTRACK:
      AppRecordIPCStreamingInfoCommand(IPC_QUEUE_CORREX, IPC_MSG_ID_CORREX_NETWORK_VOD_CHANGEVTRACK, 4, msg.data);
      return true;
    case IPC_MSG_ID_CORVAD_NETWORK_BOOKMARK_START: {
      LogName(0, msg);
      if (msg.length != sizeof(NET_BOOKMARK)) {
        AppDebug(-1, "app ipc msg : %s : %u bytes, not a %zu-byte bookmark; not passed on\n", AppIpcName(msg.id),
                 msg.length, sizeof(NET_BOOKMARK));
        return true;
      }
      NET_BOOKMARK b;
      std::memcpy(&b, msg.data, sizeof b);
      AppDebug(0, "Bookmark channel:%d, index:%d, offset:%d\n", b.channel, b.index, b.offset);
      AppRecordIPCStreamingInfoCommand(IPC_QUEUE_CORREX, IPC_MSG_ID_CORREX_NETWORK_BOOKMARK_START, sizeof b, &b);
      return true;
    }
    default:
      return false;
  }
}
