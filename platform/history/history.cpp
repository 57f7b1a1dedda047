/*
 * Collects drive stretches and GPS points in memory and moves them in batches to two SQLite files
 * on the card. Samples enter through history_set_drive and history_set_gps, which extend the
 * current stretch or queue a point and then call MaybeFlush. Flush opens each database that has
 * rows waiting, writes them in one transaction and closes it. Rows leave memory after a successful
 * commit, or oldest first when a queue is full. Samples are taken once history_init has enabled
 * recording and history_restart has started it.
 */
#include "history/history.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "board/board.h"
#include "log/bb_log.h"
#include "timer/timer.h"

namespace {

bb::LogModule g_log("HISTORY", "[HISTORY] ");

// An hour of points at one every four seconds; older ones go first when the
// card stays away longer.
constexpr size_t kMaxPendingGps = 900;
// Closed stretches waiting for the card, newest kept.
constexpr size_t kMaxPendingDrive = 256;

const char* const kDriveSchema =
    "CREATE TABLE IF NOT EXISTS drive ("
    " id INTEGER PRIMARY KEY,"
    " start_time INTEGER NOT NULL,"
    " end_time INTEGER NOT NULL,"
    " mode INTEGER NOT NULL,"
    " gsensor_events INTEGER NOT NULL DEFAULT 0,"
    " motion_events INTEGER NOT NULL DEFAULT 0,"
    " off_reason INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS drive_start ON drive(start_time);";

const char* const kGpsSchema =
    "CREATE TABLE IF NOT EXISTS gps ("
    " id INTEGER PRIMARY KEY,"
    " time INTEGER NOT NULL,"
    " latitude REAL NOT NULL,"
    " longitude REAL NOT NULL,"
    " speed INTEGER NOT NULL,"
    " drive INTEGER NOT NULL,"
    " north INTEGER NOT NULL,"
    " east INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS gps_time ON gps(time);";

struct Stretch {
  // Decides between INSERT and UPDATE in WriteStretch, so a stretch that is flushed several times
  // while it grows stays one row.
  int64_t rowid = 0;  // 0 until written
  int64_t start = 0;
  int64_t end = 0;
  int mode = 0;
  int gsensorEvents = 0;
  int motionEvents = 0;
  int offReason = 0;
};

struct GpsPoint {
  int64_t time;
  double latitude;
  double longitude;
  int speed;
  int drive;
  int north;
  int east;
};

// One database file: its device path, its table and its open handle.
struct Db {
  const char* devicePath;
  const char* schema;
  sqlite3* handle = nullptr;
};

// mu guards the other members. Sync and the public functions lock it, and the remaining helpers
// rely on their caller holding it. std::mutex cannot be locked twice by one thread, so code
// running under the lock must not call a history_ function.
struct State {
  std::mutex mu;
  HISTORY_CONFIG config = {1, 4, 180, {0, 0}};
  bool enabled = false;
  bool running = false;  // between history_restart and history_suspend
  bool open = false;     // a stretch is being recorded
  Stretch current;
  bool currentDirty = false;
  // The event flags of the previous sample, kept so that history_set_drive can tell the start of
  // an event from its continuation.
  int lastGsensor = 0;
  int lastMotion = 0;
  std::deque<Stretch> closed;  // closed or changed stretches not yet written
  std::deque<GpsPoint> gps;
  int64_t lastGpsTime = 0;
  bool haveGpsTime = false;
  uint64_t lastFlushSec = 0;
  Db drive = {HISTORY_DRIVE_DB, kDriveSchema};
  Db gpsDb = {HISTORY_GPS_DB, kGpsSchema};
  bool openErrorLogged = false;
  bool unmountedLogged = false;
};

State& S() {
  static State* s = new State;  // never destroyed: callers may run during exit
  return *s;
}

int64_t Now() { return static_cast<int64_t>(Clock_GetSystemTime()); }

std::string CardFolder() { return bb::board::Path("/mnt/mmc/CONFIG"); }

// Before the mount the folder is the bare mount point: a database opened
// there would stay on it for the whole run, and the card would never see
// the rows.
bool CardMounted() { return bb::board::IsMounted("/mnt/mmc"); }

// strrchr leaves the slash on the file name, so HISTORY_DRIVE_DB becomes "/mnt/userdata/history"
// plus "/.history-drive.db" without a separator being added.
std::string BackupPath(const char* devicePath) {
  const char* base = std::strrchr(devicePath, '/');
  return bb::board::Path("/mnt/userdata/history") + base;
}

bool Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    BB_LOG(g_log, -1, "%s: %s\n", sql, err != nullptr ? err : "error");
    sqlite3_free(err);
    return false;
  }
  return true;
}

void CloseDb(Db& db) {
  if (db.handle != nullptr) {
    sqlite3_close_v2(db.handle);
    db.handle = nullptr;
  }
}

// Opens the database (creating the card's CONFIG folder and the table when
// missing), only while the card is mounted. A rollback journal with full
// syncs: a power cut during a write leaves the last committed state, which
// the next opener restores. Callers close it again when done, so no handle
// keeps the card busy for its unmount.
bool OpenDb(State& s, Db& db) {
  if (db.handle != nullptr) return true;
  if (!CardMounted()) {
    if (!s.unmountedLogged) BB_LOG(g_log, 0, "no card mounted at /mnt/mmc: rows are kept until it is\n");
    s.unmountedLogged = true;
    return false;
  }
  s.unmountedLogged = false;
  std::string folder = CardFolder();
  // An existing folder is the normal case, so EEXIST counts as success.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    if (!s.openErrorLogged) BB_LOG(g_log, -1, "no card folder %s: %s\n", "/mnt/mmc/CONFIG", std::strerror(errno));
    s.openErrorLogged = true;
    return false;
  }
  std::string path = bb::board::Path(db.devicePath);
  sqlite3* h = nullptr;
  // NOMUTEX turns off SQLite's own locking of the connection, which is enough because the handle
  // is used only under State::mu.
  int rc = sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    if (!s.openErrorLogged) BB_LOG(g_log, -1, "cannot open %s: %s\n", db.devicePath, sqlite3_errstr(rc));
    s.openErrorLogged = true;
    // SQLite usually hands back a handle even when opening fails, and it has to be closed to free
    // it; closing a null one does nothing.
    sqlite3_close_v2(h);
    return false;
  }
  // Waits up to two seconds for a lock held by another connection. State::mu is held meanwhile, so
  // the setters can block that long too.
  sqlite3_busy_timeout(h, 2000);
  if (!Exec(h, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;") || !Exec(h, db.schema)) {
    sqlite3_close_v2(h);
    return false;
  }
  db.handle = h;
  s.openErrorLogged = false;
  return true;
}

bool Prune(Db& db, const char* sql, int64_t before) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db.handle, sql, -1, &st, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_int64(st, 1, before);
  bool ok = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_finalize(st);
  return ok;
}

// Writes one stretch; returns its row id (new or kept), 0 on failure.
int64_t WriteStretch(sqlite3* db, const Stretch& x) {
  // The first six parameters mean the same in both statements, so they share their bindings; ?7
  // exists in the UPDATE alone.
  const char* sql = x.rowid == 0
                        ? "INSERT INTO drive (start_time, end_time, mode, gsensor_events, motion_events, off_reason)"
                          " VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
                        : "UPDATE drive SET start_time=?1, end_time=?2, mode=?3, gsensor_events=?4,"
                          " motion_events=?5, off_reason=?6 WHERE id=?7";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return 0;
  sqlite3_bind_int64(st, 1, x.start);
  sqlite3_bind_int64(st, 2, x.end);
  sqlite3_bind_int(st, 3, x.mode);
  sqlite3_bind_int(st, 4, x.gsensorEvents);
  sqlite3_bind_int(st, 5, x.motionEvents);
  sqlite3_bind_int(st, 6, x.offReason);
  if (x.rowid != 0) sqlite3_bind_int64(st, 7, x.rowid);
  int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return 0;
  return x.rowid != 0 ? x.rowid : sqlite3_last_insert_rowid(db);
}

// Writes the waiting stretches and the changed current one as a unit. On failure the rollback
// undoes the rows and memory is left as it was, so the next flush tries the same set again.
bool WriteDrive(State& s) {
  // With nothing to write the card is not touched and the database is not even opened.
  if (s.closed.empty() && !(s.open && s.currentDirty)) return true;
  if (!OpenDb(s, s.drive)) return false;
  sqlite3* db = s.drive.handle;
  if (!Exec(db, "BEGIN IMMEDIATE")) return false;
  std::vector<int64_t> ids;
  bool ok = true;
  for (const Stretch& x : s.closed) {
    int64_t id = WriteStretch(db, x);
    if (id == 0) {
      ok = false;
      break;
    }
    ids.push_back(id);
  }
  // The new row id is held here and stored in the stretch only after the commit. Were it stored
  // earlier, a rollback would leave an id whose row is gone, and later UPDATEs would match
  // nothing.
  int64_t currentId = s.current.rowid;
  if (ok && s.open && s.currentDirty) {
    currentId = WriteStretch(db, s.current);
    ok = currentId != 0;
  }
  if (!ok || !Exec(db, "COMMIT")) {
    // Logged before the ROLLBACK, which would replace the connection's error message.
    BB_LOG(g_log, -1, "drive history not written: %s\n", sqlite3_errmsg(db));
    Exec(db, "ROLLBACK");
    return false;
  }
  s.closed.clear();
  if (s.open) {
    s.current.rowid = currentId;
    s.currentDirty = false;
  }
  return true;
}

// Inserts the queued points with one prepared statement in one transaction. If a step fails, the
// queue is kept whole and no part of it stays in the table, so a retry does not store points
// twice.
bool WriteGps(State& s) {
  if (s.gps.empty()) return true;
  if (!OpenDb(s, s.gpsDb)) return false;
  sqlite3* db = s.gpsDb.handle;
  sqlite3_stmt* st = nullptr;
  if (!Exec(db, "BEGIN IMMEDIATE")) return false;
  bool ok = sqlite3_prepare_v2(db,
                               "INSERT INTO gps (time, latitude, longitude, speed, drive, north, east)"
                               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                               -1, &st, nullptr) == SQLITE_OK;
  for (size_t i = 0; ok && i < s.gps.size(); ++i) {
    const GpsPoint& p = s.gps[i];
    sqlite3_bind_int64(st, 1, p.time);
    sqlite3_bind_double(st, 2, p.latitude);
    sqlite3_bind_double(st, 3, p.longitude);
    sqlite3_bind_int(st, 4, p.speed);
    sqlite3_bind_int(st, 5, p.drive);
    sqlite3_bind_int(st, 6, p.north);
    sqlite3_bind_int(st, 7, p.east);
    ok = sqlite3_step(st) == SQLITE_DONE;
    // A stepped statement must be reset before it can be bound again; the old bindings survive a
    // reset, but all seven are set anew for the next point.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (!ok || !Exec(db, "COMMIT")) {
    BB_LOG(g_log, -1, "GPS history not written: %s\n", sqlite3_errmsg(db));
    Exec(db, "ROLLBACK");
    return false;
  }
  s.gps.clear();
  return true;
}

// Writes what is pending; the databases are closed afterwards.
bool Flush(State& s) {
  // Taken before the writes and whatever their result, so with the card away the setters try again
  // after HISTORY_FLUSH_SECONDS and not at every sample.
  s.lastFlushSec = Clock_GetSystemElapseSEC();
  // Both writes run before the results are combined, so a failure of the drive database does not
  // hold back the GPS points.
  bool a = WriteDrive(s);
  bool b = WriteGps(s);
  CloseDb(s.drive);
  CloseDb(s.gpsDb);
  return a && b;
}

void MaybeFlush(State& s) {
  uint64_t now = Clock_GetSystemElapseSEC();
  // The first test catches an elapsed time that went backwards, where the unsigned subtraction
  // would wrap; it flushes at once and so sets a new starting point.
  if (now < s.lastFlushSec || now - s.lastFlushSec >= static_cast<uint64_t>(HISTORY_FLUSH_SECONDS)) Flush(s);
}

// Moves the current stretch to the queue with its row id. A stretch already flushed as row 7, say,
// is therefore updated in row 7 with its final end time. When the queue passes kMaxPendingDrive,
// the oldest entry is dropped and its unwritten changes are lost.
void CloseStretch(State& s) {
  if (!s.open) return;
  s.closed.push_back(s.current);
  while (s.closed.size() > kMaxPendingDrive) s.closed.pop_front();
  s.open = false;
  s.currentDirty = false;
}

// Copies into a ".tmp" file beside the target, syncs it and renames it over the target. Until the
// rename the old target stays untouched, so a copy that breaks off does not leave half a database
// under the real name.
bool CopyFile(const std::string& from, const std::string& to) {
  FILE* in = std::fopen(from.c_str(), "rbe");
  if (in == nullptr) return false;
  std::string tmp = to + ".tmp";
  FILE* out = std::fopen(tmp.c_str(), "wbe");
  if (out == nullptr) {
    std::fclose(in);
    return false;
  }
  char buf[65536];
  bool ok = true;
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
    if (std::fwrite(buf, 1, n, out) != n) {
      ok = false;
      break;
    }
  }
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
  ok = ok && !std::ferror(in);
  std::fclose(in);
  // ok stands last here and in the next line so that the flush and above all the fclose run even
  // after an earlier failure.
  ok = std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0 && ok;
  ok = std::fclose(out) == 0 && ok;
  if (ok && std::rename(tmp.c_str(), to.c_str()) != 0) ok = false;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Flush leaves a database alone when it has no rows waiting, so the file is opened once more here
// to create it and its table if missing. The result is -1 also when the other database could not
// be written, since Flush covers both.
int Sync(Db& db) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  bool ok = Flush(s);
  if (!OpenDb(s, db)) return -1;
  CloseDb(db);
  return ok ? 0 : -1;
}

}  // namespace

int history_init(const HISTORY_CONFIG* config) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  // What an earlier run left is closed and flushed before the new settings take effect.
  CloseStretch(s);
  Flush(s);
  // A null config keeps the settings in force, which are the defaults of State before the first
  // call.
  if (config != nullptr) s.config = *config;
  if (s.config.gpsInterval < 1) s.config.gpsInterval = 1;
  s.enabled = s.config.enable > 0;
  s.running = false;
  // Lets the first valid point of the new run be stored without waiting for the interval.
  s.haveGpsTime = false;
  s.lastFlushSec = Clock_GetSystemElapseSEC();
  BB_LOG(g_log, 0, "init: enable %d, GPS every %d s, keep %d days\n", s.config.enable, s.config.gpsInterval,
         s.config.keepDays);
  if (!s.enabled) return 0;
  // Without a card this fails and init returns -1, yet enabled stays set, so samples can still be
  // collected after history_restart and written later.
  bool ok = OpenDb(s, s.drive) && OpenDb(s, s.gpsDb);
  if (ok && s.config.keepDays > 0) {
    // 180 days are 180 * 86400 = 15552000 seconds before now. The 64-bit factor matters because a
    // 32-bit product would overflow from 24856 days on.
    int64_t before = Now() - int64_t{s.config.keepDays} * 86400;
    ok = Prune(s.drive, "DELETE FROM drive WHERE end_time < ?1", before) &&
         Prune(s.gpsDb, "DELETE FROM gps WHERE time < ?1", before);
  }
  CloseDb(s.drive);
  CloseDb(s.gpsDb);
  return ok ? 0 : -1;
}

// Each sample moves the end of the current stretch to now, and a change of mode closes it and
// begins another. Events are counted on their rising edge: gsensorEvent values 0, 1, 1, 0, 1 add
// 2. The last flags are kept across a change of mode, so an event running through it is counted in
// the earlier stretch only.
int history_set_drive(int drive, int gsensorEvent, int motionEvent) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.enabled || !s.running) return 0;
  int64_t now = Now();
  int mode = drive ? 0 : 1;
  if (s.open && s.current.mode != mode) CloseStretch(s);
  if (!s.open) {
    s.current = Stretch();
    s.current.start = now;
    s.current.mode = mode;
    s.open = true;
  }
  s.current.end = now;
  if (gsensorEvent && !s.lastGsensor) ++s.current.gsensorEvents;
  if (motionEvent && !s.lastMotion) ++s.current.motionEvents;
  s.lastGsensor = gsensorEvent ? 1 : 0;
  s.lastMotion = motionEvent ? 1 : 0;
  s.currentDirty = true;
  MaybeFlush(s);
  return 0;
}

// Thins the samples to one per gpsInterval: with 4 and a valid call every second from time 100,
// the points of 100, 104 and 108 are stored. Invalid samples return early and do not move
// lastGpsTime, so the first valid one after a long gap is stored at once.
int history_set_gps(float latitude, float longitude, int drive, int valid, int speed, int north, int east) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.enabled || !s.running || !valid) return 0;
  int64_t now = Now();
  // A clock set backwards starts the interval again.
  if (s.haveGpsTime && now >= s.lastGpsTime && now - s.lastGpsTime < s.config.gpsInterval) return 0;
  s.gps.push_back({now, latitude, longitude, speed, drive ? 1 : 0, north ? 1 : 0, east ? 1 : 0});
  while (s.gps.size() > kMaxPendingGps) s.gps.pop_front();
  s.lastGpsTime = now;
  s.haveGpsTime = true;
  MaybeFlush(s);
  return 0;
}

// Sets the reason in memory only; a later flush writes it. Without an open stretch it goes to the
// newest one still waiting in the queue, and once that has been written there is nothing left to
// attach it to. Call it before history_suspend, which closes and writes the stretch.
int history_set_off(int reason) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.enabled) return 0;
  if (s.open) {
    s.current.offReason = reason;
    s.currentDirty = true;
  } else if (!s.closed.empty()) {
    s.closed.back().offReason = reason;
  }
  return 0;
}

int history_restart() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  // Stays false when history_init has disabled recording. No stretch is opened here; the first
  // drive sample does that.
  s.running = s.enabled;
  // Cleared so that an event already running when recording starts is counted in the new stretch.
  s.lastGsensor = 0;
  s.lastMotion = 0;
  return 0;
}

int history_suspend() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.running = false;
  CloseStretch(s);
  // If the write fails, the closed stretch stays queued in memory and a later flush tries again.
  return Flush(s) ? 0 : -1;
}

int history_terminate() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.running = false;
  CloseStretch(s);
  bool ok = Flush(s);
  CloseDb(s.drive);
  CloseDb(s.gpsDb);
  return ok ? 0 : -1;
}

// Copies the files as they are on the card and does not flush, so rows still in memory are not in
// the backup. A database that does not exist is skipped and does not count as a failure.
int history_backup() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  CloseDb(s.drive);
  CloseDb(s.gpsDb);
  std::string folder = bb::board::Path("/mnt/userdata/history");
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  bool ok = true;
  for (const Db* db : {&s.drive, &s.gpsDb}) {
    std::string from = bb::board::Path(db->devicePath);
    if (!Exists(from)) continue;
    if (!CopyFile(from, BackupPath(db->devicePath))) {
      BB_LOG(g_log, -1, "backup of %s failed\n", db->devicePath);
      ok = false;
    }
  }
  return ok ? 0 : -1;
}

int history_restore() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  CloseDb(s.drive);
  CloseDb(s.gpsDb);
  if (!CardMounted()) return -1;  // the backup waits for the card
  std::string folder = CardFolder();
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  bool ok = true;
  for (const Db* db : {&s.drive, &s.gpsDb}) {
    std::string from = BackupPath(db->devicePath);
    if (!Exists(from)) continue;
    // The restored file replaces the one on the card. The backup is removed only after the copy
    // was synced and renamed; after a failure it remains for another call.
    if (CopyFile(from, bb::board::Path(db->devicePath))) {
      std::remove(from.c_str());
    } else {
      BB_LOG(g_log, -1, "restore of %s failed\n", db->devicePath);
      ok = false;
    }
  }
  return ok ? 0 : -1;
}

int history_sync_drive() { return Sync(S().drive); }

int history_sync_gps() { return Sync(S().gpsDb); }
