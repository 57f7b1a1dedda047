/* Rebuilds an unfinished recording in place: one walk over the chunk
 * headers, a new idx1 from the stream chunks found, the header counts, and
 * a new trailer naming the file. */
#ifndef AVIMEND_AVI_REPAIR_H
#define AVIMEND_AVI_REPAIR_H

#include <stdio.h>

#include "avimend_layout.h"

/* Walks and rewrites the file opened for reading and writing; the trailer
 * gets trailer_text (at most AVI_TRAILER_TEXT_MAX characters). Messages go
 * to out. Returns 0 when the file was rewritten, -1 when the repair failed
 * (with nothing written when it failed before the rewrite began). The
 * caller flushes, syncs and closes the file. */
int avi_repair(FILE *f, FILE *out, const char *trailer_text);

#endif
