// The handlers of the interface thread that do more than post: the phone
// app's questions answered on queue 7000, the driver-assistance settings
// and the stream descriptions. Each takes the received message with its
// length clamped to 800 and the data past that length zeroed.
#pragma once
#include "ipc/ipc_message.h"

// Answers 7001 (device information) and 7003 (status).
void AppIpcGetInformation();
void AppIpcGetStatus();

// Lane lines and driver-assistance settings: 1197 -> 7004, 1198 -> 7005,
// 1199 -> 7006 (88 bytes), 1200 -> 7007, 1201 -> 7006 (56 bytes),
// 1202 -> 7007.
void AppIpcGetLdwsLine();
void AppIpcSetLdwsLine(const IPC_MESSAGE& msg);
void AppIpcGetAdas();
void AppIpcSetAdas(const IPC_MESSAGE& msg);
void AppIpcGetAdasTrigger();
void AppIpcSetAdasTrigger(const IPC_MESSAGE& msg);

// Stream descriptions and the records relayed to correx and corlink: 1169,
// 1170, 1172, 1175, 1176, 1177, 1182, 1184 and 1196. Returns false for any
// other id.
bool AppIpcStreamMessage(const IPC_MESSAGE& msg);
