/*
 * Checks the lookup that turns a queue and a message id into a name. A list of chosen pairs goes
 * through the lookup by queue, including pairs that must have no name. A second test walks the
 * name tables themselves and looks up each entry's id in its own table, so an entry added to one
 * of them is covered without a new case. The assertions at the end run in the compiler, so a
 * failure there stops the build.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ipc/ipc_ids.h"

namespace {

struct NameCase {
  uint32_t queue;
  uint32_t id;
  const char* name;  // nullptr: no name on that queue
};

// The same id can mean different things on different queues: 4052 has a name on the CORVAD queue
// but none on CORREX, and 4001 is the other way round. Ids 2010 and 2011 share one name. The gaps,
// the largest 32-bit id and the unknown queue 6000 must give nullptr.
const NameCase kNameCases[] = {
    {IPC_QUEUE_CORVAD, 1001, "IPC_MSG_ID_CORVAD_END"},
    {IPC_QUEUE_CORVAD, 1126, "IPC_MSG_ID_CORVAD_ENCODING_RUN"},
    {IPC_QUEUE_CORVAD, 1136, "IPC_MSG_ID_CORVAD_GUI_ALIVE"},
    {IPC_QUEUE_CORVAD, 1218, "IPC_MSG_ID_CORVAD_BACKDOOR_EXIT"},
    {IPC_QUEUE_CORVAD, 4052, "IPC_MSG_ID_CORREX_ENCODING_ISP_SET"},
    {IPC_QUEUE_CORVAD, 1000, nullptr},
    {IPC_QUEUE_CORVAD, 1055, nullptr},
    {IPC_QUEUE_CORVAD, 1149, nullptr},
    {IPC_QUEUE_CORVAD, 1219, nullptr},
    {IPC_QUEUE_CORVAD, 4001, nullptr},
    {IPC_QUEUE_CORVIS, 2001, "IPC_MSG_ID_CORVIS_END"},
    {IPC_QUEUE_CORVIS, 2010, "IPC_MSG_ID_CORVIS_GESTURE"},
    {IPC_QUEUE_CORVIS, 2011, "IPC_MSG_ID_CORVIS_GESTURE"},
    {IPC_QUEUE_CORVIS, 2112, nullptr},
    {IPC_QUEUE_CORVIS, 2118, "IPC_MSG_ID_CORVIS_INIT_DEBUG_MODE"},
    {IPC_QUEUE_CORVIS, 4064, "IPC_MSG_ID_CORVIS_LCD_ON_OFF_TEST"},
    {IPC_QUEUE_CORMIRA, 3021, "IPC_MSG_ID_CORMIRA_DECODER_START"},
    {IPC_QUEUE_CORMIRA, 3025, nullptr},
    {IPC_QUEUE_CORMIRA, 3031, "IPC_MSG_ID_CORMIRA_CB_VTRACK"},
    {IPC_QUEUE_CORREX, 4001, "IPC_MSG_ID_CORREX_ENCODING_START"},
    {IPC_QUEUE_CORREX, 4039, nullptr},
    {IPC_QUEUE_CORREX, 4052, nullptr},
    {IPC_QUEUE_CORREX, 4059, "IPC_MSG_ID_CORREX_NETWORK_BOOKMARK_START"},
    {IPC_QUEUE_CORREX, 4069, "IPC_MSG_ID_CORREX_EXIT_SLEEP"},
    {IPC_QUEUE_CORREX, 0xFFFFFFFFu, nullptr},
    {IPC_QUEUE_WIFI, 5001, "IPC_MSG_ID_WIFI_FILE_SEND"},
    {IPC_QUEUE_HTTP, 7002, "IPC_MSG_ID_CORREX_NET_CONFIGURATION"},
    {IPC_QUEUE_HTTP, 7009, "IPC_MSG_ID_CORREX_NET_READY"},
    {IPC_QUEUE_STREAMER, 8000, "IPC_MSG_ID_STREAMER_STARTLIVE"},
    {IPC_QUEUE_STREAMER, 8005, nullptr},
    {IPC_QUEUE_CORLINK, 9004, "IPC_MSG_ID_CORLINK_EXIT"},
    {6000, 6001, nullptr},
};

// Taking the array by reference keeps its length, so N is deduced and the loop covers the whole
// table.
template <size_t N>
void ExpectEveryEntryFound(const IPC_MSG_NAME (&table)[N], const char* prefix) {
  for (const IPC_MSG_NAME& entry : table) {
    // EXPECT_EQ compares the pointers here, not the text. If two entries had the same id but
    // different names, one of them would fail, whichever the lookup returns.
    EXPECT_EQ(IpcMsgNameIn(table, entry.id), entry.name) << entry.id;
    EXPECT_EQ(std::strncmp(entry.name, prefix, std::strlen(prefix)), 0) << entry.name;
  }
}

}  // namespace

TEST(IpcIds, NameByQueueAndId) {
  for (const NameCase& c : kNameCases) {
    const char* got = IpcMsgName(c.queue, c.id);
    if (c.name == nullptr) {
      // The message is built only when the check fails, and got is then not null, so it can be
      // printed.
      EXPECT_EQ(got, nullptr) << c.queue << "/" << c.id << " gave " << got;
    } else {
      // A missing name ends the test here, and the remaining cases are not tried.
      ASSERT_NE(got, nullptr) << c.queue << "/" << c.id;
      EXPECT_STREQ(got, c.name) << c.queue << "/" << c.id;
    }
  }
}

TEST(IpcIds, EveryTableEntryIsFound) {
  // The prefix is shorter than in the other calls because this queue also carries CORREX names,
  // such as the one for 4052.
  ExpectEveryEntryFound(kIpcCorvadMsgNames, "IPC_MSG_ID_COR");
  ExpectEveryEntryFound(kIpcCorvisMsgNames, "IPC_MSG_ID_CORVIS_");
  ExpectEveryEntryFound(kIpcCormiraMsgNames, "IPC_MSG_ID_CORMIRA_");
  ExpectEveryEntryFound(kIpcCorrexMsgNames, "IPC_MSG_ID_CORREX_");
  ExpectEveryEntryFound(kIpcWifiMsgNames, "IPC_MSG_ID_WIFI_");
  ExpectEveryEntryFound(kIpcHttpMsgNames, "IPC_MSG_ID_CORREX_NET_");
  ExpectEveryEntryFound(kIpcStreamerMsgNames, "IPC_MSG_ID_STREAMER_");
  ExpectEveryEntryFound(kIpcCorlinkMsgNames, "IPC_MSG_ID_CORLINK_");
}

// The lookup is usable where a receiver builds its log text at compile time.
static_assert(IpcMsgName(IPC_QUEUE_CORVAD, IPC_MSG_ID_CORVAD_DRIVE_START) != nullptr);
// These pin the numbers themselves, which the lookup tests by name would not do for 1018.
static_assert(IPC_MSG_ID_CORVAD_DRIVE_START == 1018);
static_assert(IPC_MSG_ID_CORREX_ENCODING_START == 4001);
static_assert(IPC_MSG_ID_CORREX_NET_READY == 7009);
