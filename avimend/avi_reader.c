#include "avi_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

/* A read from the cache takes microseconds; one that waits for the disk
 * takes tens of microseconds or more. A single slow read may be the
 * scheduler's doing; several in a row are the disk's. */
#define SLOW_READ_NS 50000L
#define SLOW_READS_IN_A_ROW 3

#define READ_AHEAD_PIECE (64u * 1024u)

int avi_reader_open(struct avi_reader *r, int fd)
{
	memset(r, 0, sizeof *r);
	r->fd = fd;
	r->buf = malloc(AVI_READ_WINDOW);
	if (r->buf == NULL)
		return -1;
	/* The walk goes through the file once, front to back. */
	posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
	return 0;
}

void avi_reader_close(struct avi_reader *r)
{
	free(r->buf);
	r->buf = NULL;
}

static long elapsed_ns(const struct timespec *t0)
{
	struct timespec t1;
	clock_gettime(CLOCK_MONOTONIC, &t1);
	return (long)(t1.tv_sec - t0->tv_sec) * 1000000000L + (t1.tv_nsec - t0->tv_nsec);
}

/* Fills the buffer with the file from pos on: a whole window, or while the
 * file comes from the cache one header's worth. */
static int fill(struct avi_reader *r, int64_t pos, int window)
{
	size_t want = window || r->streaming ? AVI_READ_WINDOW : AVI_READ_HEADER;
	size_t got = 0;
	struct timespec t0;

	if (pos < 0)
		return -1;
	clock_gettime(CLOCK_MONOTONIC, &t0);
	while (got < want) {
		ssize_t n = pread(r->fd, r->buf + got, want - got, (off_t)(pos + (int64_t)got));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			r->have = 0;
			return -1;
		}
		if (n == 0)
			break;
		got += (size_t)n;
	}
	r->at = pos;
	r->have = got;
	if (!r->streaming && want == AVI_READ_HEADER) {
		r->slow = elapsed_ns(&t0) >= SLOW_READ_NS ? r->slow + 1 : 0;
		r->streaming = r->slow >= SLOW_READS_IN_A_ROW;
	}
	return 0;
}

static int holds(const struct avi_reader *r, int64_t pos, size_t n)
{
	return pos >= r->at && pos + (int64_t)n <= r->at + (int64_t)r->have;
}

/* Reads a window's worth of the file from pos on, front to back, a piece
 * at a time into the start of the buffer (which keeps the last piece). A
 * read in order is what starts the kernel's read ahead; pieces do that as
 * well as one read of the whole window would, without touching a window
 * of fresh memory. */
void avi_read_ahead(struct avi_reader *r, int64_t pos)
{
	int64_t at;
	for (at = pos; at < pos + (int64_t)AVI_READ_WINDOW; at += READ_AHEAD_PIECE) {
		ssize_t n = pread(r->fd, r->buf, READ_AHEAD_PIECE, (off_t)at);
		r->at = at;
		r->have = n > 0 ? (size_t)n : 0;
		if (n < (ssize_t)READ_AHEAD_PIECE)
			break;
	}
}

int avi_read(struct avi_reader *r, int64_t pos, void *out, size_t n)
{
	if (!holds(r, pos, n) && (fill(r, pos, 0) != 0 || !holds(r, pos, n)))
		return -1;
	memcpy(out, r->buf + (pos - r->at), n);
	return 0;
}

int avi_view(struct avi_reader *r, int64_t pos, const unsigned char **p, size_t *avail)
{
	if (!holds(r, pos, 1) && (fill(r, pos, 1) != 0 || !holds(r, pos, 1)))
		return -1;
	*p = r->buf + (pos - r->at);
	*avail = (size_t)(r->at + (int64_t)r->have - pos);
	return 0;
}
