/*
 * Keeps JPEG thumbnails in one SQLite table per card and hands them back either raw or decoded and
 * scaled to RGB. There are two separate sets of connections: the global ones guarded by g_mu, and
 * those inside each THUMB_FILE guarded by its own mutex. A connection opens on first use and stays
 * open until it is closed. The lock must be held for as long as a connection or one of its
 * statements is in use; both fetch functions copy the JPEG out under it and do the rest of their
 * work after releasing it.
 */
#include "filedb/thumb_db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "board/board.h"
#include "log/bb_log.h"

namespace {

bb::LogModule& Log() {
  static bb::LogModule mod("THUMBDB", "[THUMBDB] ");
  return mod;
}

constexpr int kCards = 2;
constexpr size_t kMaxJpeg = 1 << 20;
const char* const kMounts[kCards] = {"/mnt/mmc", "/mnt/mmc1"};

// One connection to a card's database, used by one thread at a time.
class Db {
 public:
  ~Db() { Close(); }
  bool Open(int card, bool create) {
    // An open connection is accepted without looking at the mount again, so a change of card is
    // noticed only after Close.
    if (db_ != nullptr) return true;
    struct stat st;
    std::string mount = bb::board::Path(kMounts[card]);
    if (::stat(mount.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Nothing is created on the bare mount point of a card that is not in.
    if (create && !bb::board::IsMounted(kMounts[card])) {
      BB_LOG(Log(), 0, "no card mounted at %s: no thumbnail database made\n", kMounts[card]);
      return false;
    }
    std::string dir = mount + "/CONFIG";
    if (create) ::mkdir(dir.c_str(), 0755);
    std::string file = dir + "/.thumb.db";
    // NOMUTEX turns off SQLite's own locking of the connection, which is why callers must
    // serialise its use.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      // A reader finding no database is no error.
      BB_LOG(Log(), create ? 0 : 2, "cannot open %s: %s\n", file.c_str(), db_ ? sqlite3_errmsg(db_) : "no memory");
      // SQLite usually hands back a handle even when opening fails. Close releases it and resets
      // db_, so that the next Open tries again instead of taking it for an open database.
      Close();
      return false;
    }
    // Another process (the interface) reads while the recorder writes.
    sqlite3_busy_timeout(db_, 3000);
    // Readers run these as well, hence READWRITE in both modes. WAL is remembered in the database
    // file, while synchronous holds for this connection only. The primary key is what lets an
    // insert replace an earlier thumbnail.
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL") ||
        !Exec("CREATE TABLE IF NOT EXISTS thumb("
              "name TEXT NOT NULL, channel INTEGER NOT NULL, path TEXT NOT NULL, "
              "jpeg BLOB NOT NULL, created INTEGER NOT NULL, PRIMARY KEY(name, channel))")) {
      Close();
      return false;
    }
    return true;
  }
  void Close() {
    // The v2 form tolerates a statement not yet finalised: the connection is then freed once the
    // last one is gone.
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  bool IsOpen() const { return db_ != nullptr; }
  sqlite3* Handle() { return db_; }
  bool Exec(const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      BB_LOG(Log(), 0, "%s: %s\n", sql, err ? err : sqlite3_errstr(rc));
      // The message is allocated by SQLite and must go back through its own free, which accepts
      // null.
      sqlite3_free(err);
      return false;
    }
    return true;
  }

 private:
  sqlite3* db_ = nullptr;
};

// A prepared statement that is finalised on every path.
class Stmt {
 public:
  // A failed prepare leaves the statement null, so test the object before using get().
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) {
      BB_LOG(Log(), 0, "prepare %s: %s\n", sql, sqlite3_errmsg(db));
      s_ = nullptr;
    }
  }
  ~Stmt() { sqlite3_finalize(s_); }
  explicit operator bool() const { return s_ != nullptr; }
  sqlite3_stmt* get() { return s_; }

 private:
  sqlite3_stmt* s_ = nullptr;
};

std::mutex g_mu;  // the recorder's connections and their statements
Db g_db[kCards];

// "/mnt/mmc/INF/x.tmp" -> "x"; "x.avi" -> "x"; "x" -> "x".
std::string BaseName(const char* path) {
  std::string p(path);
  size_t slash = p.rfind('/');
  // A path ending in a slash gives an empty name, which insert and delete refuse.
  if (slash != std::string::npos) p = p.substr(slash + 1);
  size_t dot = p.rfind('.');
  // Only the last extension goes: "a.b.avi" gives "a.b". A dot in first place is kept, so ".avi"
  // stays ".avi".
  if (dot != std::string::npos && dot > 0) p = p.substr(0, dot);
  return p;
}

int CardOf(const char* path) {
  if (path == nullptr) return 0;
  // The tenth character must end the component: "/mnt/mmc1/INF" is card 1, but "/mnt/mmc10/INF"
  // has '0' there and falls through to card 0, like every other path.
  if (std::strncmp(path, "/mnt/mmc1", 9) == 0 && (path[9] == '/' || path[9] == '\0')) return 1;
  return 0;
}

bool ValidCard(int card) { return card >= 0 && card < kCards; }

bool RecordingExists(const std::string& path) {
  // The recording under its temporary or its final name.
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  // A dot counts only after the last slash, so "/mnt/mmc/a.b/x" keeps its whole length.
  std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot)
                                                                                             : path;
  // The stored path may still end in .tmp although the recording has since been renamed to .avi,
  // so each ending is tried.
  for (const char* ext : {".avi", ".tmp", ".AVI", ".TMP"}) {
    struct stat st;
    if (::stat(bb::board::Path(stem + ext).c_str(), &st) == 0) return true;
  }
  return false;
}

// Reads the JPEG of (name, channel) from db into out.
int Fetch(Db& db, const std::string& name, int channel, std::vector<uint8_t>* out) {
  Stmt s(db.Handle(), "SELECT jpeg FROM thumb WHERE name = ?1 AND channel = ?2");
  if (!s) return -1;
  sqlite3_bind_text(s.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s.get(), 2, channel);
  int rc = sqlite3_step(s.get());
  if (rc == SQLITE_DONE) return 0;
  if (rc != SQLITE_ROW) return -1;
  const uint8_t* data = static_cast<const uint8_t*>(sqlite3_column_blob(s.get(), 0));
  int n = sqlite3_column_bytes(s.get(), 0);
  // The blob belongs to the statement and is gone once s is finalised, so it is copied here.
  out->assign(data, data + n);
  return n;
}

}  // namespace

int thumb_db_open(int card) {
  if (!ValidCard(card)) return -1;
  std::lock_guard<std::mutex> lock(g_mu);
  return g_db[card].Open(card, true) ? 0 : -1;
}

void thumb_db_close(int card) {
  if (!ValidCard(card)) return;
  std::lock_guard<std::mutex> lock(g_mu);
  g_db[card].Close();
}

void thumb_db_close_all() {
  std::lock_guard<std::mutex> lock(g_mu);
  for (Db& d : g_db) d.Close();
}

int thumb_db_insert(int card, const char* path, int channel, const uint8_t* jpeg, size_t size) {
  // The upper limit also keeps the size within the int that the blob binding takes.
  if (!ValidCard(card) || path == nullptr || jpeg == nullptr || size < 4 || size > kMaxJpeg || channel < 0)
    return -1;
  if (jpeg[0] != 0xFF || jpeg[1] != 0xD8) return -1;  // not a JPEG
  std::string name = BaseName(path);
  if (name.empty()) return -1;
  std::lock_guard<std::mutex> lock(g_mu);
  Db& db = g_db[card];
  if (!db.Open(card, true)) return -1;
  // An existing row with the same name and channel is replaced. Declared after the lock, s is
  // finalised before g_mu is released; keep that order.
  Stmt s(db.Handle(), "INSERT OR REPLACE INTO thumb(name, channel, path, jpeg, created) VALUES(?1, ?2, ?3, ?4, ?5)");
  if (!s) return -1;
  sqlite3_bind_text(s.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s.get(), 2, channel);
  sqlite3_bind_text(s.get(), 3, path, -1, SQLITE_TRANSIENT);
  sqlite3_bind_blob(s.get(), 4, jpeg, static_cast<int>(size), SQLITE_TRANSIENT);
  sqlite3_bind_int64(s.get(), 5, static_cast<sqlite3_int64>(bb::board::WallClockUs() / 1000000));
  if (sqlite3_step(s.get()) != SQLITE_DONE) {
    BB_LOG(Log(), 0, "insert %s: %s\n", name.c_str(), sqlite3_errmsg(db.Handle()));
    return -1;
  }
  return 0;
}

int thumb_db_delete(int card, const char* baseName) {
  if (!ValidCard(card) || baseName == nullptr) return -1;
  std::string name = BaseName(baseName);
  if (name.empty()) return -1;
  std::lock_guard<std::mutex> lock(g_mu);
  Db& db = g_db[card];
  if (!db.Open(card, true)) return -1;
  // No channel in the condition: the pictures of all channels go together.
  Stmt s(db.Handle(), "DELETE FROM thumb WHERE name = ?1");
  if (!s) return -1;
  sqlite3_bind_text(s.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(s.get()) == SQLITE_DONE ? 0 : -1;
}

int thumb_db_cleanup(int card) {
  if (!ValidCard(card)) return -1;
  std::lock_guard<std::mutex> lock(g_mu);
  Db& db = g_db[card];
  if (!db.Open(card, true)) return -1;
  std::vector<std::pair<std::string, std::string>> rows;
  {
    // This block finalises the SELECT before the write transaction starts. The files are then
    // looked up with no transaction open, so slow card access does not hold up other writers.
    Stmt s(db.Handle(), "SELECT name, path FROM thumb");
    if (!s) return -1;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
      const char* n = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
      const char* p = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1));
      rows.emplace_back(n ? n : "", p ? p : "");
    }
    // A listing that broke off is not acted upon; nothing is deleted.
    if (rc != SQLITE_DONE) return -1;
  }
  std::vector<std::string> gone;
  for (const auto& [name, path] : rows)
    if (path.empty() || path[0] != '/' || !RecordingExists(path)) gone.push_back(name);
  if (gone.empty()) return 0;
  // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not at the
  // first DELETE.
  if (!db.Exec("BEGIN IMMEDIATE")) return -1;
  Stmt s(db.Handle(), "DELETE FROM thumb WHERE name = ?1");
  bool ok = static_cast<bool>(s);
  for (size_t i = 0; ok && i < gone.size(); i++) {
    // A statement that has been stepped must be reset before it takes a new value. A name listed
    // for two channels comes up twice; the second DELETE matches nothing and still ends in DONE.
    sqlite3_reset(s.get());
    sqlite3_bind_text(s.get(), 1, gone[i].c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(s.get()) == SQLITE_DONE;
  }
  if (!ok) {
    db.Exec("ROLLBACK");
    return -1;
  }
  if (!db.Exec("COMMIT")) return -1;
  BB_LOG(Log(), 1, "cleanup of card %d: %zu thumbnail(s) of removed recordings dropped\n", card, gone.size());
  return static_cast<int>(gone.size());
}

int thumb_db_inflate(int card, int totalFiles) {
  if (!ValidCard(card) || totalFiles < 0) return -1;
  std::lock_guard<std::mutex> lock(g_mu);
  Db& db = g_db[card];
  if (!db.Open(card, true)) return -1;
  // Keep the pages of about that many thumbnails (16 KiB each) in memory,
  // within 8 MiB.
  long kib = std::min<long>(8192, 16L * std::max(totalFiles, 64));
  char sql[64];
  // A negative cache_size is in KiB. 10 files count as 64 and give 1024, 300 give 4800, and 1000
  // would give 16000 but are held to 8192. The setting lasts only as long as this connection.
  std::snprintf(sql, sizeof sql, "PRAGMA cache_size=-%ld", kib);
  return db.Exec(sql) ? 0 : -1;
}

int thumb_db_count(int card) {
  if (!ValidCard(card)) return -1;
  std::lock_guard<std::mutex> lock(g_mu);
  Db& db = g_db[card];
  if (!db.Open(card, true)) return -1;
  Stmt s(db.Handle(), "SELECT COUNT(*) FROM thumb");
  if (!s || sqlite3_step(s.get()) != SQLITE_ROW) return -1;
  return sqlite3_column_int(s.get(), 0);
}

int thumb_fetch_whatever(const char* folder, const char* name, int channel, uint8_t* buf, size_t bufSize) {
  if (name == nullptr || name[0] == '\0' || channel < 0) return -1;
  // A full path in name outranks folder; a null folder means card 0.
  int card = name[0] == '/' ? CardOf(name) : CardOf(folder);
  std::string key = BaseName(name);
  std::vector<uint8_t> jpeg;
  int n;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    Db& db = g_db[card];
    if (!db.Open(card, true)) return -1;
    n = Fetch(db, key, channel, &jpeg);
  }
  // Nothing found (0) and an error (-1) pass through as they are.
  if (n <= 0) return n;
  if (buf == nullptr || static_cast<size_t>(n) > bufSize) return -2;
  std::memcpy(buf, jpeg.data(), jpeg.size());
  return n;
}

// ---- the interface's reader ----------------------------------------------------------------

struct THUMB_FILE {
  std::mutex mu;
  Db db[kCards];
};

THUMB_FILE* thumb_file_open() { return new THUMB_FILE; }

// Deleting the handle closes its connections through ~Db, so no fetch may still be running on it.
void thumb_file_close(THUMB_FILE* file) { delete file; }

namespace {

struct JpegError {
  // Must stay the first member: OnJpegError casts the pointer to it back to the whole JpegError.
  jpeg_error_mgr base;
  jmp_buf jump;
};

// libjpeg's default handler ends the process; this one jumps back into DecodeScaled, which then
// returns false.
void OnJpegError(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

// Decodes a JPEG to RGB and scales it (area average) into out, w x h.
bool DecodeScaled(const std::vector<uint8_t>& jpeg, int w, int h, uint8_t* out) {
  jpeg_decompress_struct d;
  JpegError err;
  d.err = jpeg_std_error(&err.base);
  // Set after jpeg_std_error, which fills in the default handler.
  err.base.error_exit = OnJpegError;
  // Declared ahead of setjmp so that a jump never skips its destructor.
  std::vector<uint8_t> rgb;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  // The data is not copied, so jpeg must stay alive until decoding is over.
  jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  // Reading the header sets a default colour space, so this must come after it and before the
  // start.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  const int sw = static_cast<int>(d.output_width), sh = static_cast<int>(d.output_height);
  // The limit bounds the buffer below: 8192 x 8192 x 3 is 201326592 bytes.
  if (sw <= 0 || sh <= 0 || sw > 8192 || sh > 8192 || d.output_components != 3) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  rgb.resize(static_cast<size_t>(sw) * sh * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &rgb[static_cast<size_t>(d.output_scanline) * sw * 3];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  for (int y = 0; y < h; y++) {
    int y0 = static_cast<int>(static_cast<int64_t>(y) * sh / h);
    // Each output row averages source rows y0 up to but not including y1. From 480 rows to 120,
    // row 1 covers 4 to 7. When enlarging, 2 rows to 4, row 1 would cover 0 to 0; the max makes it
    // one row, so cnt is never zero.
    int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * sh / h));
    for (int x = 0; x < w; x++) {
      int x0 = static_cast<int>(static_cast<int64_t>(x) * sw / w);
      int x1 = std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * sw / w));
      for (int k = 0; k < 3; k++) {
        unsigned sum = 0;
        for (int yy = y0; yy < y1; yy++)
          for (int xx = x0; xx < x1; xx++) sum += rgb[(static_cast<size_t>(yy) * sw + xx) * 3 + k];
        unsigned cnt = static_cast<unsigned>((y1 - y0) * (x1 - x0));
        // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2.
        out[(static_cast<size_t>(y) * w + x) * 3 + k] = static_cast<uint8_t>((sum + cnt / 2) / cnt);
      }
    }
  }
  return true;
}

}  // namespace

int thumb_file_fetch(THUMB_FILE* file, const char* path, THUMB_PICTURE* picture) {
  // The caller's pixel buffer must hold width x height x 3 bytes; it cannot be checked here.
  if (file == nullptr || path == nullptr || picture == nullptr || picture->pixels == nullptr ||
      picture->width <= 0 || picture->height <= 0 || picture->width > 4096 || picture->height > 4096)
    return 0;
  const int card = CardOf(path);
  std::vector<uint8_t> jpeg;
  {
    std::lock_guard<std::mutex> lock(file->mu);
    Db& db = file->db[card];
    // The reader never creates a database.
    if (!db.Open(card, false)) return 0;
    // Only channel 0 is shown, and a database error looks the same to the caller as no thumbnail.
    if (Fetch(db, BaseName(path), 0, &jpeg) <= 0) return 0;
  }
  return DecodeScaled(jpeg, picture->width, picture->height, picture->pixels) ? 1 : 0;
}
