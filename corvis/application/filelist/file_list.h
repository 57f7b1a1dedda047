// The recorded-file list of the play screens: one array of 12-byte entries
// per recording type, kept sorted oldest first by (time, channel), filled by
// the folder scan (file_scan.h), and one play list made from some of the
// arrays for the source the user chose, oldest or newest first. Entries turn
// back into names and paths on the cards, and deletions keep the arrays and
// the play list consistent.
//
// An entry's time holds the date and time of its name as if they were UTC
// (timegm), read back with gmtime_r: a rebuilt name is the scanned one under
// any time zone of the process.
//
// Positions run from 1 to the count; a position outside logs "<function>.
// index error:%d/%d" and the call returns 0. Log lines begin with
// "[FileList] " and print when their level is at most BB_DEBUG_FILESCAN
// (read at FileListInit; -1 always prints). Used by the thread that runs the
// screens only; no lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

#pragma pack(push, 1)
struct FILELIST_ITEM {
  uint8_t sdNum;        // 0 /mnt/mmc, 1 /mnt/mmc1
  uint8_t type;         // recording type, 0-10
  uint8_t myType;       // bookmarks (types 8, 9): the type their prefix names; else 0
  uint8_t reserved[4];  // compared and copied with the rest
  int32_t time;         // the name's date and time, seconds as UTC
  uint8_t channel;      // 1 or 2; 'F' or 'R' for snapshots
};
#pragma pack(pop)
static_assert(sizeof(FILELIST_ITEM) == 12, "entries are 12 bytes");

constexpr int kFileListTypes = 11;
constexpr int kFileListTypeMax = 4000;
constexpr int kFileListPlayMax = 20000;
// Names and paths are written into buffers of at least this size.
constexpr size_t kFileListPathSize = 128;

void FileListDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Storage allocated and freed; until FileListInit every call refuses.
void FileListInit();
void FileListDeinit();
// The play list and every array emptied.
void FileListClear();
void FileListClearType(int type);

// The entry of file name `name` found in a folder of kind `kind` (the list
// types 1-4, 6, 7 and 10-14 of the folder scan): 1, or 0 when the name is
// not of that kind. sdNum is left to the caller.
int FileListMakeItem(int kind, const char* name, FILELIST_ITEM* item);
// Into its type's array at its place; 1, or 0 when refused. An array holds
// the newest kFileListTypeMax entries: a full array drops its oldest for a
// newer entry and refuses an older one; FileListDropped counts both.
int FileListInsert(FILELIST_ITEM item);
// Entries left out of a type's array since it was last cleared.
int FileListDropped(int type);

// The entry's file name, path on its card and time: 1, or 0 for a bad type.
int FileListMakeFileName(FILELIST_ITEM item, char* out);
int FileListMakeFileNamePath(FILELIST_ITEM item, char* out);
int FileListMakeTM(FILELIST_ITEM item, struct tm* tm);

// The play list of list type 0-14 (0 drive, park, event and manual; 1-4 one
// of them; 5 snapshots; ...), newest first for order 0, oldest first for any
// other order, channels rising within a second. Returns its count.
int FileListMakePlayList(int listType, int sortOrder);
int MakePlayList(int listType, int sortType);
// Appends a type's array to the play list; its count.
int FileListCopy(int type);
// Sorts the play list in that order; its count.
int FileListPlayListSort(int sortOrder);

// The play list by position.
int GetFileListSortTotalNum();
int GetFileListSortItem(int n, FILELIST_ITEM* item);
int GetFileListSortItemFileName(int n, char* out);
int GetFileListSortItemFileNamePath(int n, char* out);
int GetFileListSortItemTM(int n, struct tm* tm);
// The entry's list type: 1 drive, 2 event, 3 park, 4 manual, 5 snapshot, ...
int GetFileListSortItemType(int n, int* type);
int GetFileListSortItemSDNum(int n, int* sdNum);
int GetPlayListTotalNum();
int GetPlayListFileName(int n, char* out);
int GetPlayListFilePath(int n, char* out);
int GetPlayListTM(int n, struct tm* tm);
int GetPlayListType(int n, int* type);
int GetPlayListSDNum(int n, int* sdNum);

// A type's array by position.
int GetFileListTotalNum(int type);
int GetFileListItem(int type, int n, FILELIST_ITEM* item);
int GetFileListItemFileName(int type, int n, char* out);
int GetFileListItemFileNamePath(int type, int n, char* out);
int GetListFileName(int type, int n, char* out);
int GetListFilePath(int type, int n, char* out);
int GetFileItemFileName(FILELIST_ITEM item, char* out);
int GetFileItemFileNamePath(FILELIST_ITEM item, char* out);

// The first equal entry out of its type's array: 1, or 0 when none.
int FileListDeleteItem(FILELIST_ITEM item);
// Entry n out of the play list and its type's array: 1, or 0.
int FileListDeletePlayList(int n);
// Entry n's file off its card, then the entry out of both lists: 1, or 0
// (entry kept) when its path cannot be made or the file cannot be removed;
// a file already gone counts as removed. name is not written.
int DeletePlayListFile(int n);
int DeletePlayListFileReturnFilename(int n, char* name);
// The same for entry n of a type's array.
int DeleteListFile(int type, int n);
// to := from as a bookmark (type 8) of from's type; 1.
int ChangeItem2MyItem(const FILELIST_ITEM* from, FILELIST_ITEM* to);

// Name helpers (no screen calls them). Prefix and extension buffers hold at
// least 8 bytes; the scans return 1 when the name reads, else 0; the makers
// write at most kFileListPathSize bytes and return 1, or 0 when it does not
// fit.
int FileListScanJPGFilename(const char* name, struct tm* tm, char* prefix, char* channel, char* extension);
int FileListScanAVIFilename(const char* name, struct tm* tm, char* prefix, int* channel, char* extension);
int FileListGetJPGFilename(char* out, const struct tm* tm, const char* prefix, char channel, const char* extension);
int FileListGetAVIFilename(char* out, const struct tm* tm, const char* prefix, int channel, const char* extension);
int FileListGetFileName2TM(const char* name, struct tm* tm);
// Order 0: -1 when a is later, 1 when earlier; other orders the reverse;
// equal times: 1 when a's channel is higher, else 0.
int FileListItemCompare(int order, const FILELIST_ITEM* a, const FILELIST_ITEM* b);
