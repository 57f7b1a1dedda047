/* The fixed places of the recording layout that avimend reads and writes. */
#ifndef AVIMEND_LAYOUT_H
#define AVIMEND_LAYOUT_H

/* The trailer: the last chunk inside the RIFF data of a closed recording. */
#define AVI_TRAILER_SIZE 328
#define AVI_TRAILER_DATA 320
#define AVI_TRAILER_TEXT_MAX 255 /* characters of the path text read back */
#define AVI_TRAILER_HASH_AT 264
#define AVI_TRAILER_HASH_LEN 20
#define AVI_TRAILER_MARK_AT 322
#define AVI_TRAILER_MARK_LEN 6

/* What avimend writes into the hash field and the kind mark of a trailer
 * it made, so a repaired recording can be told from one closed by the
 * recorder. */
#define AVI_REPAIRED_HASH "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
#define AVI_REPAIRED_MARK "MENDED"

/* Stream chunks: NNdc video, NNwb audio, NNtx user data, NN from 00 to 09. */
#define AVI_MAX_STREAMS 10
#define AVI_MAX_CHUNK 0x500000u

/* Header fields rewritten by the repair, from the start of the chunk data. */
#define AVIH_FLAGS_AT 12
#define AVIH_TOTAL_FRAMES_AT 16
#define AVIH_STREAMS_AT 24
#define AVIH_MIN_SIZE 56
#define STRH_SCALE_AT 20
#define STRH_LENGTH_AT 32
#define STRH_MIN_SIZE 36

#define AVIF_HASINDEX_INTERLEAVED 0x110u
#define AVIIF_KEYFRAME 0x10u

#endif
