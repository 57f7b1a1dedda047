// The card's recordings through the recorder's file manager: lists, file
// information, deletion and the history downloads, with the recorder
// started and stopped by corvad's commands as on the device.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "filedb/thumb_db.h"
#include "history/history.h"
#include "ipc/ids_correx.h"
#include "net_harness.h"

namespace fs = std::filesystem;

namespace bbtest {
namespace {

// A small AVI file: the header list with the given streams, then movi.
std::string Avi(int videoStreams, bool audio) {
  auto le = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  // A RIFF chunk: id, size, body, and a zero byte after an odd body that the size does not count.
  // A 3-byte body gives size 3 and 12 bytes in all.
  auto chunk = [&](const std::string& id, const std::string& body) {
    std::string c = id + le(static_cast<uint32_t>(body.size())) + body;
    if (body.size() % 2) c += '\0';
    return c;
  };
  // One stream list. The header body is 4 + 4 + 48 = 56 bytes, and its first four characters tell
  // video (vids) from audio (auds).
  auto strl = [&](const char* type) {
    std::string strh = std::string(type) + "H264" + std::string(48, '\0');
    return chunk("LIST", "strl" + chunk("strh", strh) + chunk("strf", std::string(40, '\0')));
  };
  std::string hdrl = "hdrl" + chunk("avih", std::string(56, '\0'));
  for (int v = 0; v < videoStreams; ++v) hdrl += strl("vids");
  if (audio) hdrl += strl("auds");
  std::string body = "AVI " + chunk("LIST", hdrl) + chunk("LIST", "movi" + chunk("00dc", "\0\0\0\x01\x67"));
  return chunk("RIFF", body);
}

// Gunzips data; empty when it is not whole gzip.
std::string Gunzip(const std::string& data) {
  z_stream z{};
  // 15 selects the largest window, and adding 16 makes zlib accept only the gzip wrapper, so a
  // bare zlib stream fails.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "";
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[65536];
  int rc;
  // Each round adds what inflate produced, including the last one that returns Z_STREAM_END. An
  // output of 100,000 bytes arrives as 65,536 and then 34,464. Input that was cut short ends the
  // loop with an error code instead, and the result is empty.
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "";
}

// Runs the sqlite3 command through the shell, with both arguments in single quotes, so neither may
// contain one. Error text lands in the result too: a failed query then differs from the expected
// text, or counts as 0 after atoi.
std::string Sqlite(const std::string& db, const std::string& sql) {
  std::string cmd = "sqlite3 -batch '" + db + "' '" + sql + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  if (p != nullptr) pclose(p);
  return out;
}

class NetRecordings : public NetServerTest {
 protected:
  // The recordings are written before the start command, since the file manager does not know a
  // file that is added later, as the deletion test shows. The handlers are switched to the
  // recorder before that command, so the later stop request of the server reaches it.
  void SetUp() override {
    NetServerTest::SetUp();
    WriteFile(Card("/mnt/mmc/EVENT/20230704_093020_EVT_1.avi"), Avi(2, true));
    WriteFile(Card("/mnt/mmc/EVENT/20230704_093120_EVT_1.avi"), Avi(1, false));
    WriteFile(Card("/mnt/mmc/EVENT/20230704_093220_EVT_2.avi"), Avi(1, false));
    // An unfinished recording: it has the newest time of the four, yet must stay out of lists and
    // be refused by name.
    WriteFile(Card("/mnt/mmc/EVENT/20230704_093320_EVT_1.tmp"), "unfinished");
    corvad_.DriveTheRecorder();
    corvad_.Command(IPC_MSG_ID_CORREX_ENCODING_DRIVE_START);
    // Without this wait, a test could ask before recording runs, and its first check for a 400
    // would depend on timing.
    ASSERT_TRUE(corvad_.WaitReport(1095)) << ServerOutput();  // recording runs
    Login();
  }
};

TEST_F(NetRecordings, TheListComesFromTheFileManagerNewestFirst) {
  // Three refusals: a type that is not supported, then a missing thumb and a missing type. The
  // first also leaves the log line about mode 4 checked below.
  EXPECT_EQ(Get("/getfilelist?type=4&thumb=0").status, 400);
  EXPECT_EQ(Get("/getfilelist?type=1").status, 400);
  EXPECT_EQ(Get("/getfilelist?thumb=0").status, 400);
  // While recording runs the list waits a little for the stop, then answers.
  auto during = Get("/getfilelist?type=1&thumb=0");
  EXPECT_EQ(during.status, 200);
  EXPECT_NE(ServerOutput().find("Waiting for recstop is timedout!"), std::string::npos);
  EXPECT_NE(ServerOutput().find("Not supported recmode: 4"), std::string::npos);

  StopForFileAccess();  // corvad stops the recorder, which reports the stop
  auto r = Get("/getfilelist?type=1&thumb=1");
  ASSERT_EQ(r.status, 200);
  // Order follows the time in the names: 093220, 093120, 093020. No thumbnails are stored for
  // these files, so each entry has size 0 and the text NUL.
  EXPECT_EQ(r.body,
            "{\"path\":\"/mnt/mmc/EVENT\",\"list\":["
            "{\"filename\":\"20230704_093220_EVT_2.avi\",\"thumbsize\":0,\"thumbdata\":\"NUL\"},"
            "{\"filename\":\"20230704_093120_EVT_1.avi\",\"thumbsize\":0,\"thumbdata\":\"NUL\"},"
            "{\"filename\":\"20230704_093020_EVT_1.avi\",\"thumbsize\":0,\"thumbdata\":\"NUL\"}]}");
  EXPECT_NE(ServerOutput().find("No thumbnail found for (20230704_093220_EVT_2.avi)"), std::string::npos);
  auto park = Get("/getfilelist?type=2&thumb=0");
  ASSERT_EQ(park.status, 200);
  // A folder without recordings is a normal answer with an empty list, not an error.
  EXPECT_EQ(park.body, "{\"path\":\"/mnt/mmc/PARK\",\"list\":[]}");

  // The app's recording start resumes recording through corvad.
  ASSERT_EQ(Get("/setcommand?command=recstart").status, 200);
  // Deletion is possible only while recording is stopped, so this 400 shows that the start command
  // took effect.
  EXPECT_EQ(Get("/deletefile?path=/mnt/mmc/EVENT&name=20230704_093020_EVT_1.avi").status, 400);
}

TEST_F(NetRecordings, ThumbnailsComeFromTheThumbnailDatabase) {
  // The recorder stores a thumbnail when a recording opens; here the test
  // stores one as it would, under the name the file had while written.
  const char kJpeg[] = "\xff\xd8\xff\xe0thumb-1\xff\xd9";
  // The length leaves out the literal's closing NUL: 4 + 7 + 2 = 13 bytes.
  const std::string jpeg(kJpeg, sizeof kJpeg - 1);
  ASSERT_EQ(thumb_db_open(0), 0);
  ASSERT_EQ(thumb_db_insert(0, "/mnt/mmc/EVENT/20230704_093120_EVT_1.tmp", 0,
                            reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()),
            0);
  // A second picture under the same file name, stored for channel 1. Its 8 bytes differ from the
  // first, so a mix-up of the channels would show.
  ASSERT_EQ(thumb_db_insert(0, "/mnt/mmc/EVENT/20230704_093120_EVT_1.tmp", 1,
                            reinterpret_cast<const uint8_t*>("\xff\xd8rear\xff\xd9"), 8),
            0);
  // The test process closes its handle before the recorder is asked to read the database.
  thumb_db_close(0);

  std::string url = "/getthumbnail?name=20230704_093120_EVT_1.avi";
  EXPECT_EQ(Get(url).status, 400);  // recording runs
  StopForFileAccess();
  auto r = Get(url);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, jpeg);
  EXPECT_EQ(r.Header("content-type"), "image/jpeg");
  // The reply is named after the recording, with .avi replaced by .jpg, although the picture was
  // stored under the .tmp name.
  EXPECT_EQ(r.Header("content-disposition"), "inline; filename=\"20230704_093120_EVT_1.jpg\"");
  EXPECT_NE(ServerOutput().find("No 'channel' value given! (Use '0' as default)"), std::string::npos);
  auto rear = Get(url + "&channel=1");
  ASSERT_EQ(rear.status, 200);
  EXPECT_EQ(rear.body, std::string("\xff\xd8rear\xff\xd9", 8));

  // Besides the recording without a picture and the channel without one, these are names in a form
  // that is not accepted: with a folder, without the extension, with an encoded line end, or none
  // at all.
  const char* refused[] = {
      "?name=20230704_093020_EVT_1.avi",  // no thumbnail
      "?name=20230704_093120_EVT_1.avi&channel=2",
      "?name=../../../etc/passwd",
      "?name=/mnt/mmc/EVENT/20230704_093120_EVT_1.avi",
      "?name=20230704_093120_EVT_1",
      "?name=20230704_093120_EVT_1.avi%0D%0AX:%20y",
      "",
  };
  for (const char* q : refused) EXPECT_EQ(Get(std::string("/getthumbnail") + q).status, 400) << q;

  // In the list, a recording with a thumbnail carries it as Base64.
  auto list = Get("/getfilelist?type=1&thumb=1");
  ASSERT_EQ(list.status, 200);
  // thumbsize is the length of the Base64 text, not of the picture: 13 bytes fill five groups of
  // three, and five times four characters make 20.
  EXPECT_NE(list.body.find("{\"filename\":\"20230704_093120_EVT_1.avi\",\"thumbsize\":20,"
                           "\"thumbdata\":\"/9j/4HRodW1iLTH/2Q==\"}"),
            std::string::npos)
      << list.body;
  EXPECT_NE(list.body.find("{\"filename\":\"20230704_093020_EVT_1.avi\",\"thumbsize\":0,\"thumbdata\":\"NUL\"}"),
            std::string::npos);
  // Without thumbnails asked for, none is sent.
  EXPECT_EQ(Get("/getfilelist?type=1&thumb=0").body.find("/9j/"), std::string::npos);
}

// Follows a file the recorder wrote itself through list, thumbnail, information and download,
// where the other tests use prepared files.
TEST_F(NetRecordings, TheRecordersOwnRecordingIsServedWhole) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a little of it
  StopForFileAccess();
  auto list = Get("/getfilelist?type=0&thumb=1");
  ASSERT_EQ(list.status, 200);
  const std::string key = "{\"filename\":\"";
  size_t at = list.body.find(key);
  ASSERT_NE(at, std::string::npos) << list.body;
  // Takes the name of the first entry, which is the newest, up to the next quote. With the entry
  // at 0 and the name a.avi, the key ends at 13 and the quote is at 18, so the length is 18 - 0 -
  // 13 = 5.
  std::string name = list.body.substr(at + key.size(), list.body.find('"', at + key.size()) - at - key.size());
  // Searches from the first entry to the end of the list, so a later entry without a thumbnail
  // fails the check as well.
  EXPECT_EQ(list.body.find("\"thumbsize\":0", at), std::string::npos) << "no thumbnail: " << list.body.substr(0, 300);

  auto thumb = Get("/getthumbnail?name=" + name);
  ASSERT_EQ(thumb.status, 200);
  // Keeps the tail check below in range: for a body shorter than two bytes, size() - 2 would wrap
  // around and substr would throw.
  ASSERT_GT(thumb.body.size(), 4u);
  // FF D8 opens a JPEG and FF D9 closes it, so the two checks together catch a picture that was
  // cut short.
  EXPECT_EQ(thumb.body.substr(0, 2), "\xff\xd8");
  EXPECT_EQ(thumb.body.substr(thumb.body.size() - 2), "\xff\xd9");

  std::string file = Card("/mnt/mmc/INF/" + name);
  auto info = Get("/getfileinfo?path=/mnt/mmc/INF&name=" + name);
  ASSERT_EQ(info.status, 200);
  // The size is read from the card after the stop, when the file no longer grows, and must match
  // the reported one exactly.
  EXPECT_NE(info.body.find("\"size\":" + std::to_string(fs::file_size(file)) + ",\"vtracks\":1}"), std::string::npos)
      << info.body;
  auto download = Get("/filedownload?path=/mnt/mmc/INF&name=" + name);
  ASSERT_EQ(download.status, 200);
  EXPECT_TRUE(download.body == ReadFile(file)) << download.body.size();
}

TEST_F(NetRecordings, FileInformationCountsTheVideoStreams) {
  StopForFileAccess();
  auto r = Get("/getfileinfo?path=/mnt/mmc/EVENT&name=20230704_093020_EVT_1.avi");
  ASSERT_EQ(r.status, 200);
  size_t size = fs::file_size(Card("/mnt/mmc/EVENT/20230704_093020_EVT_1.avi"));
  // This file also has an audio stream, which must not be counted: two video streams give 2, not
  // 3.
  EXPECT_EQ(r.body, "{\"path\":\"/mnt/mmc/EVENT\",\"name\":\"20230704_093020_EVT_1.avi\",\"size\":" +
                        std::to_string(size) + ",\"vtracks\":2}");
  EXPECT_NE(Get("/getfileinfo?path=/mnt/mmc/EVENT&name=20230704_093120_EVT_1.avi").body.find("\"vtracks\":1"),
            std::string::npos);

  // Both sizes claim 0x7FFFFFFF bytes in a file of 24, so a parser that trusted them would run
  // past the end. The literal is split before AVI because A is a hex digit and would otherwise be
  // read as part of the escape.
  WriteFile(Card("/mnt/mmc/EVENT/20230704_093420_EVT_1.avi"), "RIFF\xff\xff\xff\x7f" "AVI LIST\xff\xff\xff\x7fhdrl");
  const char* refused[] = {
      "?path=/mnt/mmc/EVENT&name=20230704_093420_EVT_1.avi",  // not a readable AVI
      "?path=/mnt/mmc/EVENT&name=20230704_093320_EVT_1.tmp",
      "?path=/mnt/mmc/EVENT&name=20230704_099999_EVT_1.avi",  // missing
      "?path=/mnt/mmc/EVENT&name=../../../etc/passwd",
      "?path=/etc&name=passwd",
      "?path=/mnt/mmc/CONFIG&name=.history-drive.db",
      "?path=/mnt/mmc/EVENT",
      "",
  };
  for (const char* q : refused) EXPECT_EQ(Get(std::string("/getfileinfo") + q).status, 400) << q;
}

TEST_F(NetRecordings, DeletionGoesThroughTheFileManager) {
  std::string victim = "/mnt/mmc/EVENT/20230704_093120_EVT_1.avi";
  EXPECT_EQ(Get("/deletefile?path=/mnt/mmc/EVENT&name=20230704_093120_EVT_1.avi").status, 400);  // recording
  EXPECT_TRUE(fs::exists(Card(victim)));
  StopForFileAccess();

  // The link points to a real recording in the same folder, so it is refused for being a link and
  // not for where it leads.
  fs::create_symlink(Card("/mnt/mmc/EVENT/20230704_093020_EVT_1.avi"), Card("/mnt/mmc/EVENT/link.avi"));
  WriteFile(Card("/mnt/mmc/CONFIG/keep.txt"), "keep");
  const char* refused[] = {
      "?path=/mnt/mmc/EVENT&name=../CONFIG/keep.txt",
      "?path=/mnt/mmc/CONFIG&name=keep.txt",
      "?path=/mnt/mmc/EVENT/../CONFIG&name=keep.txt",
      "?path=/mnt/mmc/EVENT&name=link.avi",
      "?path=/mnt/mmc/EVENT&name=20230704_093320_EVT_1.tmp",  // being written
      "?path=/mnt/mmc/EVENT&name=20230704_093120_EVT_1.avi%0A",
      "?path=/mnt/mmc/EVENT",
      "?name=20230704_093120_EVT_1.avi",
  };
  for (const char* q : refused) EXPECT_EQ(Get(std::string("/deletefile") + q).status, 400) << q;
  // A 400 alone does not prove that nothing was removed, so the files named in the refused
  // requests are checked too. is_symlink looks at the link itself, where exists would follow it to
  // its target.
  EXPECT_TRUE(fs::exists(Card("/mnt/mmc/CONFIG/keep.txt")));
  EXPECT_TRUE(fs::exists(Card("/mnt/mmc/EVENT/20230704_093320_EVT_1.tmp")));
  EXPECT_TRUE(fs::is_symlink(Card("/mnt/mmc/EVENT/link.avi")));

  ASSERT_EQ(Get("/deletefile?path=/mnt/mmc/EVENT&name=20230704_093120_EVT_1.avi").status, 200);
  EXPECT_FALSE(fs::exists(Card(victim)));
  // The recording must be gone from the file manager's list as well as from the card, while its
  // neighbour stays.
  auto list = Get("/getfilelist?type=1&thumb=0");
  EXPECT_EQ(list.body.find("20230704_093120_EVT_1.avi"), std::string::npos) << list.body;
  EXPECT_NE(list.body.find("20230704_093020_EVT_1.avi"), std::string::npos) << list.body;
  // Gone already: nothing left to delete.
  EXPECT_EQ(Get("/deletefile?path=/mnt/mmc/EVENT&name=20230704_093120_EVT_1.avi").status, 200);

  // A recording the file manager does not hold is not removed behind its back.
  WriteFile(Card("/mnt/mmc/EVENT/20230704_093520_EVT_1.avi"), Avi(1, false));
  // The repeated deletion above got 200 because its file was gone; here the file is present but
  // unknown to the file manager, so the request has to fail.
  EXPECT_EQ(Get("/deletefile?path=/mnt/mmc/EVENT&name=20230704_093520_EVT_1.avi").status, 400);
  EXPECT_TRUE(fs::exists(Card("/mnt/mmc/EVENT/20230704_093520_EVT_1.avi")));
}

TEST_F(NetRecordings, HistoryDownloadsAreGzipedDatabases) {
  // corvad keeps the history: a stretch of driving and a GPS point.
  HISTORY_CONFIG config{1, 1, 0, {0, 0}};
  // The test process writes the history that the recorder, a process of its own, serves. Both
  // syncs therefore come before the first download.
  ASSERT_EQ(history_init(&config), 0);
  ASSERT_EQ(history_restart(), 0);
  ASSERT_EQ(history_set_drive(1, 1, 0), 0);
  ASSERT_EQ(history_set_gps(37.5f, 127.0f, 1, 1, 42, 1, 1), 0);
  ASSERT_EQ(history_suspend(), 0);
  ASSERT_EQ(history_sync_drive(), 0);
  ASSERT_EQ(history_sync_gps(), 0);

  EXPECT_EQ(Get("/getdriverecord").status, 400);  // recording runs
  StopForFileAccess();
  struct Case {
    const char* path;
    const char* name;
    const char* table;
  };
  // The table is the one that must hold at least one row after the calls above.
  const Case cases[] = {{"/getdriverecord", "history-drive.db.gz", "drive"},
                        {"/getgpsrecord", "history-gps.db.gz", "gps"}};
  for (const Case& c : cases) {
    auto r = Get(c.path);
    ASSERT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.Header("content-disposition"), std::string("attachment; filename=\"") + c.name + "\"");
    EXPECT_EQ(r.Header("content-type"), "application/gzip");
    std::string db = Gunzip(r.body);
    ASSERT_FALSE(db.empty()) << c.path;
    // The sqlite3 command needs a file, so the unpacked database is stored on the board, for
    // example as history-drive.db.gz.db.
    std::string file = Card(std::string("/mnt/userdata/") + c.name + ".db");
    WriteFile(file, db);
    // The integrity check prints a single ok for a sound database; a download with damaged pages
    // would print something else.
    EXPECT_EQ(Sqlite(file, "PRAGMA integrity_check;"), "ok\n") << c.path;
    int rows = std::atoi(Sqlite(file, std::string("SELECT count(*) FROM ") + c.table + ";").c_str());
    EXPECT_GE(rows, 1) << c.path;
  }
  // No packed copy may stay behind in the RAM disk once the downloads are done.
  EXPECT_FALSE(fs::exists(Card("/mnt/ramdisk/db.gz")));

  // A database that cannot be read whole is a failed download, not a
  // partial one.
  fs::remove(Card(HISTORY_GPS_DB));
  // A folder in place of the database exists but cannot be read as a file, even by root, whom
  // missing read permission would not stop.
  fs::create_directories(Card(HISTORY_GPS_DB));
  EXPECT_EQ(Get("/getgpsrecord").status, 400);
}

}  // namespace
}  // namespace bbtest
