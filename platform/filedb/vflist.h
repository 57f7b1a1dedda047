// File index: a card whose recordings are kept in fixed-size slots by an
// index rather than by the recording file manager. No card of this board
// is run that way, so vflist_supported answers 0 and the recorder uses the
// file manager; a test can mark a card as indexed to exercise the
// recorder's index paths, and the index then lists the card's folders.
#pragma once
#include <cstddef>
#include <cstdint>

// Kinds the index is opened with.
struct VFLIST_KIND {
  int kind;               // 1, 2, 4, 8, 64
  const char* folder;     // "INF", "EVENT", ...
  int64_t fileSize;       // fixed size of a slot
  const char* extension;  // "avi"
};

// 1 when the index runs the card mounted at mount, else 0.
int vflist_supported(const char* mount);
// How the index wants the recorder to handle a card's files: 0 it does not
// run the card, 1 the recorder's own callbacks, 2 the storage-table stubs,
// 3 no file callbacks.
int vflist_card_kind(const char* mount);
// Opens the index over the mounts it runs, for the kinds given (depth:
// folder levels below the mount, 1). 0, or -1 when it runs none of them.
int vflist_open(const char* const* mounts, int mountCount, int depth, const VFLIST_KIND* kinds, int kindCount);
void vflist_close();
// The folder (board path) of kind. 0, or -1.
int vflist_get_dir(int kind, char* buf, size_t size);
// The files of kind, oldest first: writes the next name and returns 1; at
// the end returns 0 and sets *cursor back to 0.
int vflist_get_file_next(int kind, int* cursor, char* name, size_t size);
// Hands back the entries the readers hold. 0.
int vflist_put_all();
// The number of files the index holds for kind (0 for every kind).
int vflist_get_maxfilenum(int kind);

namespace bb::filedb::testing {
// Marks the card at mount as run by the index with cardKind (1 to 3); 0
// removes the mark.
void VflistSupport(const char* mount, int cardKind);
}  // namespace bb::filedb::testing
