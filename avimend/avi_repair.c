/* The repair of a recording cut off while it was written.
 *
 * The walk reads only chunk headers (and the first bytes of each video
 * chunk, to find key frames), so a recording of hundreds of megabytes is
 * repaired in one pass (see avi_reader.h for how it is read). A stream
 * chunk is indexed only once the next valid chunk header shows that it was
 * written whole; the one exception is the chunk before an old idx1, which
 * the recorder writes only after the last chunk. Where the stream chunks
 * are damaged in the middle of the file, the walk looks further on for the
 * place where they resume and skips the damaged span. Every header
 * position the rewrite writes to is checked against the chunk and the list
 * holding it, so a hostile file cannot steer a write into another chunk.
 * The whole index is built before the first byte is written. */
#include "avi_repair.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "avi_io.h"
#include "avi_reader.h"

_Static_assert(sizeof(off_t) == 8, "avimend needs 64-bit file offsets");

#define INDEX_STEP 10240u /* the index grows by this many bytes */
#define INDEX_ENTRY 16u

enum strh_kind { KIND_NONE, KIND_VIDS, KIND_AUDS, KIND_TXTS };

struct stream_entry {
	int present;
	uint32_t count;
	uint64_t bytes;
};

struct chunk {
	char id[4];
	int64_t pos; /* the chunk header, from the start of the file */
	uint32_t size;
	uint32_t flags;
};

struct walk {
	FILE *f;
	struct avi_reader rd;
	int64_t at; /* where the walk reads next */
	FILE *out;
	int64_t file_len;
	int failed; /* an allocation failed: the repair must not go on */

	int64_t avih_pos; /* avih data, 0 when none */
	int64_t vids_pos[AVI_MAX_STREAMS]; /* strh data, 0 when none */
	int64_t auds_pos[AVI_MAX_STREAMS];
	int64_t txts_pos;
	int vids_count, vids_formats;
	int auds_count, auds_formats;

	int64_t movi_pos; /* the movi LIST header, 0 when none */
	struct stream_entry video[AVI_MAX_STREAMS];
	struct stream_entry audio[AVI_MAX_STREAMS];
	struct stream_entry text[AVI_MAX_STREAMS];
	uint32_t total_video, total_audio, total_text;
	int64_t movi_end; /* the end of the last indexed chunk and its pad byte */

	unsigned char *index;
	size_t index_len, index_cap;
};

#define POS(p) ((unsigned long long)(p))

static int seek_to(FILE *f, int64_t pos)
{
	return pos < 0 ? -1 : fseeko(f, (off_t)pos, SEEK_SET);
}

static int rd_seek(struct walk *w, int64_t pos)
{
	w->at = pos;
	return pos < 0 ? -1 : 0;
}

static int rd_bytes(struct walk *w, void *out, size_t n)
{
	if (avi_read(&w->rd, w->at, out, n))
		return -1;
	w->at += (int64_t)n;
	return 0;
}

static int rd_long(struct walk *w, uint32_t *v)
{
	unsigned char b[4];
	if (rd_bytes(w, b, 4))
		return -1;
	*v = get_le32(b);
	return 0;
}

static int rd_word(struct walk *w, uint16_t *v)
{
	unsigned char b[2];
	if (rd_bytes(w, b, 2))
		return -1;
	*v = (uint16_t)(b[0] | b[1] << 8);
	return 0;
}

/* ---- header list ---- */

/* 3 u32, 2 u16, 6 u32: the bitmap header. Its colour table is never read:
 * its length comes from the file and its values are not used, and the
 * caller seeks past the whole chunk next. */
static int read_stream_format(struct walk *w)
{
	uint32_t l;
	uint16_t s;
	int i;
	for (i = 0; i < 3; i++)
		if (rd_long(w, &l)) {
			fprintf(w->out, "[%s:%d] read_long failed pos(%llx)\n", "read_stream_format", __LINE__, POS(w->at));
			return -1;
		}
	for (i = 0; i < 2; i++)
		if (rd_word(w, &s)) {
			fprintf(w->out, "[%s:%d] read_word failed pos(%llx)\n", "read_stream_format", __LINE__, POS(w->at));
			return -1;
		}
	for (i = 0; i < 6; i++)
		if (rd_long(w, &l)) {
			fprintf(w->out, "[%s:%d] read_long failed pos(%llx)\n", "read_stream_format", __LINE__, POS(w->at));
			return -1;
		}
	return 0;
}

/* u16, u16, u32, u32, u16, u16: the wave format. */
static int read_stream_format_auds(struct walk *w)
{
	static const int widths[6] = { 2, 2, 4, 4, 2, 2 };
	int i;
	for (i = 0; i < 6; i++) {
		uint32_t l;
		uint16_t s;
		if (widths[i] == 2 ? rd_word(w, &s) : rd_long(w, &l)) {
			fprintf(w->out, "[%s:%d] %s failed pos(%llx)\n", "read_stream_format_auds", __LINE__,
				widths[i] == 2 ? "read_word" : "read_long", POS(w->at));
			return -1;
		}
	}
	return 0;
}

/* fccType, fccHandler and 11 u32. */
static int read_stream_header(struct walk *w)
{
	unsigned char b[52];
	return rd_bytes(w, b, sizeof b);
}

static int take_stream_header(struct walk *w, const char *type, int64_t data, uint32_t size, int64_t list_end,
			      enum strh_kind *kind)
{
	const char *what = memcmp(type, "vids", 4) == 0 ? "video" : memcmp(type, "auds", 4) == 0 ? "audio" : "txts";
	*kind = KIND_NONE;
	if (read_stream_header(w)) {
		fprintf(w->out, "[%s:%d] %s read_stream_header failed pos(%llx)\n", "parse_hdrl_list", __LINE__, what,
			POS(data));
		return -1;
	}
	/* The rewrite writes up to dwLength: the header must hold it, inside
	 * its own list. */
	if (size < STRH_MIN_SIZE || data + STRH_MIN_SIZE > list_end) {
		fprintf(w->out, "[%s:%d] %s stream header too small (%u), ignored pos(%llx)\n", "parse_hdrl_list",
			__LINE__, what, size, POS(data));
		return 0;
	}
	if (memcmp(type, "vids", 4) == 0) {
		if (w->vids_count >= AVI_MAX_STREAMS || w->vids_formats >= AVI_MAX_STREAMS) {
			fprintf(w->out, "[%s:%d] more than %d video streams, ignored pos(%llx)\n", "parse_hdrl_list",
				__LINE__, AVI_MAX_STREAMS, POS(data));
			return 0;
		}
		w->vids_pos[w->vids_formats] = data;
		w->vids_count++;
		*kind = KIND_VIDS;
	} else if (memcmp(type, "auds", 4) == 0) {
		if (w->auds_count >= AVI_MAX_STREAMS || w->auds_formats >= AVI_MAX_STREAMS) {
			fprintf(w->out, "[%s:%d] more than %d audio streams, ignored pos(%llx)\n", "parse_hdrl_list",
				__LINE__, AVI_MAX_STREAMS, POS(data));
			return 0;
		}
		w->auds_pos[w->auds_formats] = data;
		w->auds_count++;
		*kind = KIND_AUDS;
	} else {
		if (w->txts_pos != 0) {
			fprintf(w->out, "[%s:%d] second text stream, ignored pos(%llx)\n", "parse_hdrl_list", __LINE__,
				POS(data));
			return 0;
		}
		w->txts_pos = data;
		*kind = KIND_TXTS;
	}
	return 0;
}

/* The sub-chunks of one strl list, from pos up to end. */
static int parse_strl(struct walk *w, int64_t pos, int64_t end)
{
	enum strh_kind kind = KIND_NONE;
	while (pos < end) {
		char id[4];
		uint32_t size;
		int64_t data = pos + 8;
		if (rd_seek(w, pos) || rd_bytes(w, id, 4)) {
			fprintf(w->out, "[%s:%d] read_chars failed pos(%llx)\n", "parse_hdrl_list", __LINE__, POS(pos));
			return -1;
		}
		if (rd_long(w, &size)) {
			fprintf(w->out, "[%s:%d] read_long failed pos(%llx)\n", "parse_hdrl_list", __LINE__, POS(pos + 4));
			return -1;
		}
		if (memcmp(id, "strh", 4) == 0) {
			char type[4];
			if (rd_bytes(w, type, 4) || rd_seek(w, data)) {
				fprintf(w->out, "[%s:%d] read_chars failed pos(%llx)\n", "parse_hdrl_list", __LINE__,
					POS(data));
				return -1;
			}
			if (memcmp(type, "vids", 4) == 0 || memcmp(type, "auds", 4) == 0 || memcmp(type, "txts", 4) == 0) {
				if (take_stream_header(w, type, data, size, end, &kind))
					return -1;
			} else {
				kind = KIND_NONE; /* another stream type: not rewritten */
			}
		} else if (memcmp(id, "strf", 4) == 0) {
			int rc = 0;
			if (kind == KIND_VIDS) {
				w->vids_formats++;
				rc = read_stream_format(w);
			} else if (kind == KIND_AUDS) {
				rc = read_stream_format_auds(w);
				w->auds_formats++;
			} else if (kind == KIND_TXTS) {
				rc = read_stream_format(w);
			}
			if (rc)
				return -1;
		}
		pos = data + size;
	}
	return 0;
}

static int parse_hdrl_list(struct walk *w, int64_t pos, int64_t end)
{
	while (pos < end) {
		char id[4], type[4];
		uint32_t size;
		int64_t data, chunk_end;
		if (rd_seek(w, pos) || rd_bytes(w, id, 4)) {
			fprintf(w->out, "[%s:%d] read_chars failed pos(%llx)\n", "parse_hdrl_list", __LINE__, POS(pos));
			return -1;
		}
		if (rd_long(w, &size)) {
			fprintf(w->out, "[%s:%d] read_long failed pos(%llx)\n", "parse_hdrl_list", __LINE__, POS(pos + 4));
			return -1;
		}
		if (rd_bytes(w, type, 4)) {
			fprintf(w->out, "[%s:%d] read_chars failed pos(%llx)\n", "parse_hdrl_list", __LINE__, POS(pos + 8));
			return -1;
		}
		data = pos + 12;
		chunk_end = data + (int64_t)size - 4;
		chunk_end += chunk_end & 1;
		if (!fourcc_is(id, "JUNK")) {
			/* A stream list ends where it says, and never past the
			 * header list that holds it. */
			if (parse_strl(w, data, chunk_end < end ? chunk_end : end))
				return -1;
		}
		pos = chunk_end;
	}
	return 0;
}

/* The header list: the main header first, then the stream lists. list_pos
 * is the LIST header, list_size its size field. */
static void parse_hdrl(struct walk *w, int64_t list_pos, uint32_t list_size)
{
	int64_t end = list_pos + 8 + (int64_t)list_size;
	int64_t pos = list_pos + 12;
	char id[4];
	uint32_t size, v;
	int64_t data;
	int i;

	if (rd_seek(w, pos) || rd_bytes(w, id, 4)) {
		fprintf(w->out, "[%s:%d] read_chars failed pos(%llx)\n", "parse_hdrl", __LINE__, POS(pos));
		return;
	}
	if (rd_long(w, &size)) {
		fprintf(w->out, "[%s:%d] read_long failed pos(%llx)\n", "parse_hdrl", __LINE__, POS(pos + 4));
		return;
	}
	data = pos + 8;
	for (i = 0; i < 14; i++)
		if (rd_long(w, &v)) {
			fprintf(w->out, "[%s:%d] read_long failed pos(%llx)\n", "read_avi_header", __LINE__,
				POS(data + 4 * i));
			return;
		}
	/* Only a whole main header inside the list is rewritten later. */
	if (fourcc_is(id, "avih") && size >= AVIH_MIN_SIZE && data + AVIH_MIN_SIZE <= end)
		w->avih_pos = data;
	else
		fprintf(w->out, "[%s:%d] no main header at the start of the header list pos(%llx)\n", "parse_hdrl",
			__LINE__, POS(pos));
	pos = data + (int64_t)size;
	pos += pos & 1;
	parse_hdrl_list(w, pos, end);
}

/* ---- stream walk ---- */

static int grow_index(struct walk *w)
{
	unsigned char *p;
	if (w->index_cap > SIZE_MAX - INDEX_STEP)
		return -1;
	p = realloc(w->index, w->index_cap + INDEX_STEP);
	if (p == NULL)
		return -1;
	w->index = p;
	w->index_cap += INDEX_STEP;
	return 0;
}

/* Enters a chunk into the index and the stream tables. Returns 1 when it
 * does not fit into a RIFF file (whose sizes and index offsets are 32-bit),
 * -1 when the index cannot grow. */
static int index_chunk(struct walk *w, const struct chunk *c)
{
	uint64_t pad = c->size & 1u;
	uint64_t entries = w->index_len / INDEX_ENTRY + 1;
	uint64_t data_end = (uint64_t)c->pos + 8 + c->size + pad;
	/* RIFF size = end of trailer - 8 must stay a u32. */
	if (data_end + 8 + INDEX_ENTRY * entries + AVI_TRAILER_SIZE - 8 > UINT32_MAX)
		return 1;
	if (w->index_len == w->index_cap && grow_index(w)) {
		w->failed = 1;
		fprintf(w->out, "[%s:%d] out of memory for the index pos(%llx)\n", "parse_movi", __LINE__, POS(c->pos));
		return -1;
	}
	unsigned char *e = w->index + w->index_len;
	memcpy(e, c->id, 4);
	e[4] = (unsigned char)c->flags;
	e[5] = e[6] = e[7] = 0;
	put_le32(e + 8, (uint32_t)c->pos);
	put_le32(e + 12, c->size & 0xFFFFFFu);
	w->index_len += INDEX_ENTRY;

	int stream = c->id[1] - '0';
	struct stream_entry *s;
	if (c->id[2] == 'd') {
		s = &w->video[stream];
		w->total_video++;
	} else if (c->id[2] == 'w') {
		s = &w->audio[0];
		w->total_audio++;
	} else {
		s = &w->text[0];
		w->total_text++;
	}
	s->present = 1;
	s->count++;
	s->bytes += c->size;
	w->movi_end = (int64_t)data_end;
	return 0;
}

static int stream_id(const char *id)
{
	return id[0] == '0' && id[1] >= '0' && id[1] <= '9' &&
	       (memcmp(id + 2, "dc", 2) == 0 || memcmp(id + 2, "wb", 2) == 0 || memcmp(id + 2, "tx", 2) == 0);
}

static int stream_chunk(const char *id, uint32_t size)
{
	return stream_id(id) && size >= 1 && size <= AVI_MAX_CHUNK;
}

/* Enters an accepted chunk into the index; -1 when the walk must end. */
static int keep(struct walk *w, const struct chunk *c)
{
	int rc = index_chunk(w, c);
	if (rc > 0)
		fprintf(w->out, "[%s:%d] the recording is too large to index further pos(%llx)\n", "parse_movi",
			__LINE__, POS(c->pos));
	return rc == 0 ? 0 : -1;
}

/* Whether the stream chunks resume at pos: a stream chunk header, and
 * after its data another one (or an old index). */
static int chunks_resume_at(struct walk *w, int64_t pos)
{
	unsigned char h[8];
	uint32_t size;
	if (avi_read(&w->rd, pos, h, 8))
		return 0;
	size = get_le32(h + 4);
	if (!stream_chunk((const char *)h, size) || avi_read(&w->rd, pos + 8 + size + (size & 1), h, 8))
		return 0;
	return stream_chunk((const char *)h, get_le32(h + 4)) || fourcc_is((const char *)h, "idx1");
}

/* The first position from `from` on where the stream chunks resume, or -1
 * when they do not before the end of the file. */
static int64_t find_resume(struct walk *w, int64_t from)
{
	int64_t pos = from;
	for (;;) {
		const unsigned char *p, *z;
		size_t avail;
		if (avi_view(&w->rd, pos, &p, &avail))
			return -1;
		/* Every stream chunk id begins with '0'. */
		z = memchr(p, '0', avail);
		if (z == NULL) {
			pos += (int64_t)avail;
			continue;
		}
		pos += z - p;
		avail -= (size_t)(z - p);
		if ((avail < 4 || stream_id((const char *)z)) && chunks_resume_at(w, pos))
			return pos;
		pos++;
	}
}

/* Walks the stream chunks from pos (just after "movi"). */
static void parse_movi(struct walk *w, int64_t pos)
{
	struct chunk prev;
	int have_prev = 0, old_index_follows = 0;

	avi_read_ahead(&w->rd, pos);
	for (;;) {
		struct chunk c;
		int64_t from = -1; /* where to look for the chunks to resume */
		int proven = 0; /* the header shows that the chunk before ended here */
		if (rd_seek(w, pos) || rd_bytes(w, c.id, 4) || rd_long(w, &c.size)) {
			fprintf(w->out, "[%s:%d] %s failed pos(%llx)\n", "parse_movi", __LINE__,
				w->at < pos + 4 ? "read_chars" : "read_long", POS(w->at));
			/* The end of the file. A chunk that claims to reach past it
			 * was cut there, or its size is damaged: then the chunks
			 * resume inside it. */
			if (!have_prev || prev.pos + 8 + (int64_t)prev.size <= w->file_len)
				break;
			from = prev.pos + 8;
		} else if (fourcc_is(c.id, "idx1")) {
			old_index_follows = 1;
			break;
		} else if (!stream_chunk(c.id, c.size)) {
			/* Damage in the middle of the recording. A header that still
			 * names a chunk (a stream chunk with a size out of range, a
			 * JUNK chunk) shows that the chunk before it ended there.
			 * Any other leaves that chunk unproven, and its own size may
			 * be what is wrong: the search then starts inside it. */
			proven = stream_id(c.id) || fourcc_is(c.id, "JUNK");
			from = proven ? pos + 8 : have_prev ? prev.pos + 8 : pos + 1;
		}
		if (from >= 0) {
			int64_t resume = find_resume(w, from);
			if (resume < 0)
				break;
			fprintf(w->out, "[%s:%d] damaged chunk header pos(%llx), the chunks resume at pos(%llx)\n",
				"parse_movi", __LINE__, POS(pos), POS(resume));
			if (have_prev && proven && keep(w, &prev)) {
				have_prev = 0;
				break;
			}
			have_prev = 0;
			pos = resume;
			continue;
		}
		c.pos = pos;
		c.flags = AVIIF_KEYFRAME;
		if (c.id[2] == 'd') {
			unsigned char head[5];
			if (rd_bytes(w, head, 5)) {
				fprintf(w->out, "[%s:%d] read_chars_bin failed pos(%llx)\n", "parse_movi", __LINE__,
					POS(pos + 8));
				break;
			}
			/* An H.264 SPS or an H.265 VPS opens a key frame. */
			if (!(head[0] == 0 && head[1] == 0 && head[2] == 0 && head[3] == 1 &&
			      (head[4] == 0x67 || head[4] == 0x40)))
				c.flags = 0;
		}
		if (have_prev && keep(w, &prev)) {
			have_prev = 0;
			break;
		}
		prev = c;
		have_prev = 1;
		pos += 8 + (int64_t)c.size + (c.size & 1);
	}

	/* The recorder writes idx1 only after the last chunk, so that chunk is
	 * whole: a closed recording that is repaired keeps every frame. */
	if (have_prev && old_index_follows && prev.pos + 8 + (int64_t)prev.size <= w->file_len)
		keep(w, &prev);

	fprintf(w->out, "\nrecovery frame information\n");
	fprintf(w->out, "video frame : %u\n", w->total_video);
	fprintf(w->out, "audio frame : %u\n", w->total_audio);
	fprintf(w->out, "data frame : %u\n", w->total_text);
	fprintf(w->out, "\n");
}

/* ---- top level ---- */

static void parse_riff(struct walk *w)
{
	int64_t pos = 12;
	while (pos < w->file_len - 8) {
		char id[4], type[4];
		uint32_t size;
		int64_t next;
		if (rd_seek(w, pos) || rd_bytes(w, id, 4)) {
			fprintf(w->out, "[%s:%d] read_chars failed pos(%llx)\n", "parse_riff", __LINE__, POS(pos));
			break;
		}
		if (rd_long(w, &size)) {
			fprintf(w->out, "[%s:%d] read_long failed pos(%llx)\n", "parse_riff", __LINE__, POS(pos + 4));
			break;
		}
		if (fourcc_is(id, "LIST") && rd_bytes(w, type, 4)) {
			fprintf(w->out, "[%s:%d] read_chars failed pos(%llx)\n", "parse_riff", __LINE__, POS(pos + 8));
			break;
		}
		/* The stream walk follows the chunks, not the movi size: a closed
		 * recording above 2 GiB has a movi size that reads as negative. */
		if (fourcc_is(id, "LIST") && fourcc_is(type, "movi")) {
			w->movi_pos = pos;
			parse_movi(w, pos + 12);
			break;
		}
		if ((int32_t)size < 0) {
			fprintf(w->out, "[%s:%d] invalid chunk size (%d)\n", "parse_riff", __LINE__, (int)(int32_t)size);
			break;
		}
		next = pos + 8 + (int64_t)size;
		if (fourcc_is(id, "JUNK") || fourcc_is(id, "PAD ")) {
			/* skipped */
		} else if (fourcc_is(id, "LIST")) {
			if (fourcc_is(type, "hdrl"))
				parse_hdrl(w, pos, size);
		} else if (fourcc_is(id, "idx1")) {
			/* the old index is never used */
		} else if (size == 0) {
			break;
		}
		pos = next;
	}
	fprintf(w->out, "parse done\n");
}

/* ---- rewrite ---- */

static int put_long_at(FILE *f, int64_t pos, uint32_t v)
{
	return seek_to(f, pos) || write_long(f, v);
}

static int check_streams(struct walk *w)
{
	int k;
	if (!w->video[0].present || w->video[0].count == 0 || w->video[0].bytes == 0) {
		fprintf(w->out, "invalid movi parsing data\n");
		return -1;
	}
	for (k = 0; k < w->vids_count; k++)
		if (w->video[k].count == 0) {
			fprintf(w->out, "ch[%d] has no video!\n", k);
			return -1;
		}
	return 0;
}

static int rewrite(struct walk *w, const char *trailer_text)
{
	FILE *f = w->f;
	uint32_t movi_size, streams = 0;
	int64_t trailer_end;
	unsigned char trailer[AVI_TRAILER_SIZE];
	int k;

	fprintf(w->out, "Start\n");
	movi_size = w->index_len ? (uint32_t)(w->movi_end - (w->movi_pos + 8)) : 0;
	fprintf(w->out, "Start 1\n");

	for (k = 0; k < AVI_MAX_STREAMS; k++)
		streams += (w->video[k].present != 0) + (w->audio[k].present != 0) + (w->text[k].present != 0);
	if (w->avih_pos) {
		if (w->index_len && put_long_at(f, w->avih_pos + AVIH_FLAGS_AT, AVIF_HASINDEX_INTERLEAVED))
			return -1;
		if (put_long_at(f, w->avih_pos + AVIH_TOTAL_FRAMES_AT, w->video[0].count) ||
		    put_long_at(f, w->avih_pos + AVIH_STREAMS_AT, streams))
			return -1;
	}
	for (k = 0; k < AVI_MAX_STREAMS; k++)
		if (w->vids_pos[k] && put_long_at(f, w->vids_pos[k] + STRH_LENGTH_AT, w->video[k].count))
			return -1;
	for (k = 0; k < AVI_MAX_STREAMS; k++)
		if (w->auds_pos[k] && put_long_at(f, w->auds_pos[k] + STRH_LENGTH_AT, (uint32_t)(w->audio[k].bytes / 2)))
			return -1;
	if (w->txts_pos) {
		/* dwScale, dwRate, dwStart, dwLength */
		if (seek_to(f, w->txts_pos + STRH_SCALE_AT) || write_long(f, 1) || write_long(f, 50) ||
		    write_long(f, 0) || write_long(f, w->text[0].count))
			return -1;
	}
	if (movi_size) {
		if (seek_to(f, w->movi_pos) || write_chars_bin(f, "LIST", 4) || write_long(f, movi_size) ||
		    write_chars_bin(f, "movi", 4))
			return -1;
		if (seek_to(f, w->movi_end))
			return -1;
	}
	if (w->index_len) {
		if (write_chars_bin(f, "idx1", 4) || write_long(f, (uint32_t)w->index_len) ||
		    write_chars_bin(f, w->index, w->index_len))
			return -1;
	}

	memset(trailer, 0, sizeof trailer);
	memcpy(trailer, "JUNK", 4);
	put_le32(trailer + 4, AVI_TRAILER_DATA);
	memcpy(trailer + 8, trailer_text, strnlen(trailer_text, AVI_TRAILER_TEXT_MAX));
	memcpy(trailer + AVI_TRAILER_HASH_AT, AVI_REPAIRED_HASH, AVI_TRAILER_HASH_LEN);
	memcpy(trailer + AVI_TRAILER_MARK_AT, AVI_REPAIRED_MARK, AVI_TRAILER_MARK_LEN);
	if (write_chars_bin(f, trailer, sizeof trailer))
		return -1;
	trailer_end = ftello(f);
	if (trailer_end < 0 || put_long_at(f, 4, (uint32_t)(trailer_end - 8)))
		return -1;

	/* Old data left after the trailer is covered, so that a reader that
	 * goes past the RIFF end meets a chunk to skip. */
	if (w->file_len - trailer_end > 128) {
		int64_t rest = w->file_len - trailer_end - 8;
		if (seek_to(f, trailer_end) || write_chars_bin(f, "JUNK", 4) ||
		    write_long(f, rest > UINT32_MAX ? UINT32_MAX : (uint32_t)rest))
			return -1;
	}
	fprintf(w->out, "recovery done\n");
	return 0;
}

int avi_repair(FILE *f, FILE *out, const char *trailer_text)
{
	struct walk *w;
	struct stat st;
	int rc = -1;

	if (fstat(fileno(f), &st) != 0) {
		fprintf(out, "Could not read the file size (errno %d: %s)\n", errno, strerror(errno));
		return -1;
	}
	w = calloc(1, sizeof *w);
	if (w == NULL)
		return -1;
	w->f = f;
	w->out = out;
	w->file_len = (int64_t)st.st_size;
	if (avi_reader_open(&w->rd, fileno(f)) != 0) {
		fprintf(out, "Could not allocate the read buffer\n");
		free(w);
		return -1;
	}

	parse_riff(w);
	avi_reader_close(&w->rd);
	if (!w->failed && check_streams(w) == 0)
		rc = rewrite(w, trailer_text);
	free(w->index);
	free(w);
	return rc;
}
