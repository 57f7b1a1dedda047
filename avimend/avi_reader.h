/* How the repair reads the recording.
 *
 * The walk needs only chunk headers, a few bytes each, spread over the
 * whole file; it takes them with one small read per header. While the file
 * is in the page cache that is the cheapest way. A recording read from the
 * card after a power cut is not in the cache: then small reads that skip
 * the chunk data would each wait for the card. The stream walk therefore
 * begins by reading a window's worth of the file in order, which starts the
 * kernel's read ahead of the file; the header reads after it find their
 * bytes read ahead and keep it going. Where that does not hold (header
 * reads keep waiting for the disk), the reader goes through the rest of the
 * file sequentially in whole windows, as one read of the file would. Either
 * way the bytes handed out are the same. */
#ifndef AVIMEND_AVI_READER_H
#define AVIMEND_AVI_READER_H

#include <stddef.h>
#include <stdint.h>

#define AVI_READ_WINDOW (1024u * 1024u) /* a window of the sequential read */
#define AVI_READ_HEADER 512u /* a read for one header while the file is cached */

struct avi_reader {
	int fd;
	unsigned char *buf; /* AVI_READ_WINDOW bytes */
	int64_t at; /* the file offset of buf[0] */
	size_t have; /* bytes of the file in buf */
	int slow; /* header reads in a row that waited for the disk */
	int streaming; /* every read takes a whole window */
};

/* Sets up reading from fd; -1 when the window cannot be allocated. */
int avi_reader_open(struct avi_reader *r, int fd);
void avi_reader_close(struct avi_reader *r);

/* Reads a window's worth of the file from pos on, where the walk over the
 * chunk headers begins. */
void avi_read_ahead(struct avi_reader *r, int64_t pos);

/* Copies n bytes (at most AVI_READ_HEADER) from pos on; -1 when the file
 * ends before them or a read fails. */
int avi_read(struct avi_reader *r, int64_t pos, void *out, size_t n);

/* Points *p at the file's bytes from pos on, *avail of them (at least 1),
 * reading a whole window when pos is not held; -1 at the end of the file or
 * when a read fails. The view lasts until the next call. */
int avi_view(struct avi_reader *r, int64_t pos, const unsigned char **p, size_t *avail);

#endif
