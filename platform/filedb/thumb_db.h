// Thumbnail database: the small JPEG picture of every recording, one
// database per card ("/mnt/mmc" card 0, "/mnt/mmc1" card 1) in the card's
// CONFIG/.thumb.db. The recorder inserts, deletes and cleans up; the HTTP
// handlers and the on-screen interface (another process) read at the same
// time, so the database runs in WAL mode with a busy timeout, and every
// statement binds its values.
//
// A thumbnail is keyed on the recording's base name without its extension
// ("20230704_093015_INF_1") and the channel of the picture, so the name it
// gets while the file is written (x.tmp) and its final name (x.avi) find
// the same entry.
#pragma once
#include <cstddef>
#include <cstdint>

// Opens the database of card (0 or 1), creating it when needed. 0, or -1
// when the card is not there or the database cannot be opened.
int thumb_db_open(int card);
void thumb_db_close(int card);
void thumb_db_close_all();

// Stores a JPEG (at most 1 MiB) for the recording at path (a board path or
// a file name). 0, or -1 for bad input or a database error.
int thumb_db_insert(int card, const char* path, int channel, const uint8_t* jpeg, size_t size);
// Deletes every thumbnail of a base name (the extension, if any, is
// ignored). 0 also when there was none; -1 for a database error.
int thumb_db_delete(int card, const char* baseName);
// Drops the thumbnails whose recording is no longer on the card. Returns
// the number dropped, or -1.
int thumb_db_cleanup(int card);
// Prepares the database for totalFiles recordings. 0, or -1.
int thumb_db_inflate(int card, int totalFiles);
// Number of thumbnails kept, or -1.
int thumb_db_count(int card);

// The thumbnail of a recording: name is a file name ("x.avi"), a base name
// or a board path; folder (may be null) is the recording's folder and
// decides the card when name is not a path. Copies the JPEG into buf and
// returns its size; 0 when there is none, -1 on error, -2 when buf is too
// small.
int thumb_fetch_whatever(const char* folder, const char* name, int channel, uint8_t* buf, size_t bufSize);

// The reading side of the on-screen interface: a handle that opens the
// card databases as it needs them, and pictures decoded to RGB.
struct THUMB_PICTURE {
  int32_t width;       // wanted picture size, set by the caller
  int32_t height;
  int32_t reserved0;
  uint8_t* pixels;     // width x height pixels of 3 bytes (R, G, B), rows top down, no padding
  int32_t reserved1;
  int32_t reserved2;
};
struct THUMB_FILE;
THUMB_FILE* thumb_file_open();
// Fills picture->pixels with the thumbnail of the recording at path, scaled
// to the picture size. Non-zero on success, 0 when there is none.
int thumb_file_fetch(THUMB_FILE* file, const char* path, THUMB_PICTURE* picture);
void thumb_file_close(THUMB_FILE* file);
