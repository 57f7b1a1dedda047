// The scan of the cards' recording folders into the recorded-file list
// (file_list.h): names matched by regular expression (each pattern compiled
// once, case ignored), then read into entries; hidden names and subfolders
// are passed over. Folder kinds are the list types: 1 INF, 2 and 6 EVENT, 3
// PARK, 4 USER, 7 PEVENT, 10 and 11 JPEG, 12-14 BOOKMARK; a card number
// above 0 is /mnt/mmc1, any other /mnt/mmc. Logs through FileListDebug.
#pragma once

// The patterns of the names.
extern const char kRecordingPattern[];
extern const char kBookmarkPattern[];
extern const char kReservePattern[];
extern const char kReserveJpegPattern[];

// 1 when the whole name matches, 0 when not or the pattern does not compile.
int PatternMatch(const char* pattern, const char* name);
// The folder's recordings into the list: 1 when it was read (also when it
// cannot be opened), 0 for a kind without a folder or a missing folder.
int FolderScan(int sd, int kind);
// Recordings and reserve files in the folder; 0 on any error.
int FolderRecFileScan(int sd, int kind);
// The list cleared, then card sd's drive, park, manual and event folders
// scanned; 1.
int PlaySDScanInit(int sd);
// The same four folders of card sd added to what the list holds; 1.
int PlaySDScanCard(int sd);

// Recording and reserve files of card 0: drive, park, manual, event.
struct RECFILE_CNT {
  int drive, park, manual, event;
};
void RecFileCount(RECFILE_CNT* counts);
