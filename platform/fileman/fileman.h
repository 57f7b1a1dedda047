// Recording file manager: keeps the recording folders of one card within
// their shares of the card, names new files, overwrites the oldest file of a
// folder when its share is full, gives finished files their final name and
// recovers the files left unfinished by a power cut.
//
// One manager runs per card. Each entry of its configuration is one folder
// holding one recording kind, allocated either by a share of the card
// (size-based: the folder may fill its ratio of the card) or by a file count
// (count-based). A folder only ever overwrites its own files: no kind makes
// room for another, so drive recordings never push out an event.
//
// All paths that cross this interface are board paths ("/mnt/mmc/INF/x.avi");
// the files themselves are reached through the board seam.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

// Allocation types.
enum { KSR_FILEMAN_ALLOC_SIZE = 1, KSR_FILEMAN_ALLOC_COUNT = 2 };

// Results of the name service.
enum {
  KSR_FILEMAN_OK = 0,
  KSR_FILEMAN_ERROR = -1,
  KSR_FILEMAN_NO_ENTRY = -2,      // no folder of that kind on this card
  KSR_FILEMAN_NO_OVERWRITE = -3,  // the folder is full and holds nothing to overwrite
};

// Done value for a file that holds pictures but could not be finished (its
// index or trailer write failed): kept under its temporary name for repair.
enum { KSR_FILEMAN_DONE_UNFINISHED = 3 };

// Makes a file name: "<folder>/<time>_<prefix>_<channel>.<extension>",
// moving the time on while the name is taken. Returns 0 or non-zero.
typedef int (*KSR_FILEMAN_MAKENAME)(char* out, size_t outSize, const char* folder,
                                    const struct tm* time, const char* prefix, int channel,
                                    const char* extension);
// Repairs an unfinished file found at card start and, on success, gives it
// its final name. Returns 0 when the file was repaired and renamed.
typedef int (*KSR_FILEMAN_RECOVERY)(const char* path);
// Told the path of every file the manager deletes (overwrite or removal).
typedef void (*KSR_FILEMAN_REMOVED_CB)(const char* path, void* db);

struct KSR_FILEMAN_ENTRY {
  int m_recMode;                // recording kind (bit value) of the folder
  char m_mainPath[32];          // folder name under the mount
  int m_useNewfolder;           // sub-folders per group of files: not used by this card layout
  int m_ratio;                  // share of the card in percent (size-based)
  int m_sizeAllocType;          // KSR_FILEMAN_ALLOC_SIZE or KSR_FILEMAN_ALLOC_COUNT
  int64_t m_fileSize;           // fixed size of one file, bytes (0: not fixed)
  int64_t m_fileNum;            // number of files kept (count-based)
  int64_t m_minFreeSize;        // room a new file needs, bytes
  int m_fileNumPerFolder;       // files per sub-folder when m_useNewfolder is set
  int m_useRename;              // fixed-size files are renamed into place
  int m_enableFileLoggin;       // not used
  int m_NoNameFeatureCheck;     // not used
  int m_param1;                 // passed through unchanged
  int m_param2;                 // passed through unchanged
  char m_prefix[8];             // name prefix of the kind's files: tells apart the
                                // kinds that share a folder (event and user JPEGs)
  const char* folderPattern;    // sub-folder names (extended regex)
  const char* filePattern;      // recording names (extended regex, any letter case)
  const char* reservePattern;   // reserve files, skipped in scans
  const char* reserveExtension;
  const char* reservePrefix;
  KSR_FILEMAN_RECOVERY recovery;  // nullptr: unfinished files are left as they are
};

// Shared-information block handed to the first card's manager: the record
// modes kept on both cards, their minimum retention sizes and the active
// record mode. Kept by the manager; it does not change the allocation.
struct KSR_FILEMAN_SHARED {
  int recModes[2];
  int64_t minRetention[2];
  int activeRecMode;
};

struct KSR_FILEMAN;          // one card
struct KSR_FILEMAN_FOLDER;   // one folder (entry) of a card

// Flags of KSR_FileMan_Init: keep the HTTP server's upload share of the card
// (KSR_HttpUploadShare) out of the recordings' shares, as the counted
// folders' files are.
enum { KSR_FILEMAN_KEEP_UPLOAD_SHARE = 1 };

// Starts the manager of the card mounted at mountPath (board path). Creates
// missing folders, reads what is on the card and runs the recovery function
// on every unfinished file (extension tmp). flags: 0 or the flags above.
// Returns nullptr when the card is not there or the configuration is
// unusable.
KSR_FILEMAN* KSR_FileMan_Init(const char* mountPath, const KSR_FILEMAN_ENTRY* entries, int count,
                              int flags, const KSR_FILEMAN_SHARED* shared);
void KSR_FileMan_DeInit(KSR_FILEMAN* fm);

// 1 when the card cannot hold its configuration (a share smaller than one
// file, or the counted folders and one file per share not fitting the card),
// 0 otherwise, -1 for a null manager.
int KSR_FileMan_IsNeedFormat(KSR_FILEMAN* fm);

// Newest finished recording on the card. Returns 0 and its path, or -1 when
// there is none (out is then empty).
int KSR_FileMan_GetLatestFilePath(KSR_FILEMAN* fm, char* out, size_t outSize);

// Number of finished recordings of kind (every kind when kind is 0).
int KSR_FileMan_GetTotalFileNum(KSR_FILEMAN* fm, int kind);

void KSR_FileMan_SetRecFileRemovedCB(KSR_FILEMAN* fm, KSR_FILEMAN_REMOVED_CB cb, void* db);

// Name service. Makes room in the kind's folder, asks makeName for a free
// name with the temporary extension and creates the file empty, so the name
// stays taken until the file is done. time may be nullptr (now). Room is
// made by deleting the fewest of the folder's own oldest closed files that
// give the share, the count and the card's room a new file needs; when even
// all of them would not, nothing is deleted and the result is
// KSR_FILEMAN_NO_OVERWRITE (the card is full). When the deletions did not
// give the card the room they held (another writer fills the card), the
// result is KSR_FILEMAN_NO_OVERWRITE too, and nothing more is deleted until
// the card's room grows. Returns KSR_FILEMAN_OK and the path, or a negative
// result.
int KSR_FileMan_GetFileName(KSR_FILEMAN* fm, int kind, int channel, const char* prefix,
                            const char* extension, const struct tm* time,
                            KSR_FILEMAN_MAKENAME makeName, char* out, size_t outSize);

// Done function: a file of kind is finished. bad 0 (or below 0: too large but
// complete): a temporary file gets extension in place of its own; a file
// without a temporary stage (a JPEG) is taken into the folder.
// KSR_FILEMAN_DONE_UNFINISHED: the file of exactly that name is no longer
// open and is kept as it is, unfinished (not listed, renamed or removed),
// so the next card start hands it to the recovery function. Any other bad
// above 0: the file of exactly that name is removed, open or not (the
// pipeline drops its own bad temporary file this way). Only a file in one of this
// manager's folders is touched. Returns 0, or -1 for a path that is not in a folder of this
// manager or a rename or removal that failed.
int KSR_FileMan_RecDone(KSR_FILEMAN* fm, int kind, const char* path, const char* extension,
                        int channel, int bad);

// Deletes the finished recording name in folder path (a board path) of any
// running manager. Returns 0, or -1 when no manager holds such a recording.
int KSR_FileMan_DeleteFile(const char* path, const char* name, int flags);

// Enumeration for file lists: the number of running managers, the folder
// of kind in manager index (nullptr when none), the folder's board path, and
// its finished recordings newest first. GetRecFileNameAll writes the next
// name and returns 1 while there is one; at the end it returns 0 and sets
// *cursor back to 0.
int KSR_FileMan_GetHandleNum();
KSR_FILEMAN_FOLDER* KSR_FileMan_GetHandleMain(int index, int kind);
const char* KSR_FileMan_GetPath(KSR_FILEMAN_FOLDER* folder);
int KSR_FileMan_GetRecFileNameAll(KSR_FILEMAN_FOLDER* folder, int* cursor, char* out,
                                  size_t outSize);
