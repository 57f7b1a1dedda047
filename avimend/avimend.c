/* avimend: decides from its trailer whether a recording was closed, and
 * repairs it in place when it was not.
 *
 * Paths on the command line are the device's (/mnt/mmc/INF/x.tmp): the
 * trailer names the recording by them. On the simulated board the file that
 * stands for a device path lives below BB_SIM_ROOT, mapped the way every
 * other program maps board paths; without BB_SIM_ROOT the path is the file. */
#include "avimend.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "avi_io.h"
#include "avi_repair.h"
#include "avimend_layout.h"

#define BACKUP_PATH_MAX 512
#define COPY_BUFFER (16u * 1024u * 1024u)
#define SD_PREFIX "/mnt/mmc"

struct run {
	FILE *out;
	const char *path; /* the recording's device path, as given */
	char file[PATH_MAX]; /* the file standing for it here */
	int sd; /* the recording is on the SD card */
};

static int board_file(const char *path, char *file, size_t n)
{
	const char *root = getenv("BB_SIM_ROOT");
	int len;
	if (root != NULL && root[0] != '\0' && path[0] == '/') {
		size_t r = strlen(root);
		while (r > 1 && root[r - 1] == '/')
			r--;
		len = snprintf(file, n, "%.*s%s", (int)r, root, path);
	} else {
		len = snprintf(file, n, "%s", path);
	}
	if (len < 0 || (size_t)len >= n) {
		errno = ENAMETOOLONG;
		return -1;
	}
	return 0;
}

static void usage(FILE *out)
{
	fprintf(out, "avimend (AVI FileFormat Recovery). build (%s)\n", __DATE__);
	fprintf(out, "  Support backup and test mode\n");
	fprintf(out, "Usage: \n");
	fprintf(out, "  Normal : avimend <filename>\n");
	fprintf(out, "  Test : avimend <filename> 1\n");
	fprintf(out, "  Backup : avimend -b <backup> <filename>\n");
}

/* ---- backup copy ---- */

/* Copies source to destination: 0 copied; 4 both name the same file (by
 * text or, through another spelling or a link, by device and inode: opening
 * it for writing would truncate the recording before it is read); 1 the
 * source cannot be opened; 2 the destination cannot be opened; 10 no copy
 * buffer; 3 a read or write failed. */
int fileCopy(const char *source, const char *destination)
{
	FILE *in, *outf;
	struct stat sst, dst;
	unsigned char *buf;
	int fd, rc = 0;

	if (strcmp(source, destination) == 0)
		return 4;
	in = fopen(source, "rb");
	if (in == NULL)
		return 1;
	buf = malloc(COPY_BUFFER);
	if (buf == NULL) {
		fclose(in);
		return 10;
	}
	/* Opened without truncating until it is known not to be the source. */
	fd = open(destination, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
	if (fd < 0) {
		free(buf);
		fclose(in);
		return 2;
	}
	if (fstat(fileno(in), &sst) != 0 || fstat(fd, &dst) != 0) {
		rc = 2;
	} else if (sst.st_dev == dst.st_dev && sst.st_ino == dst.st_ino) {
		rc = 4;
	} else if (ftruncate(fd, 0) != 0 || (outf = fdopen(fd, "wb")) == NULL) {
		rc = 2;
	} else {
		size_t n;
		fd = -1;
		while ((n = fread(buf, 1, COPY_BUFFER, in)) > 0)
			if (fwrite(buf, 1, n, outf) != n) {
				rc = 3;
				break;
			}
		if (ferror(in))
			rc = 3;
		if (fclose(outf) != 0)
			rc = 3;
	}
	if (fd >= 0)
		close(fd);
	free(buf);
	fclose(in);
	return rc;
}

/* ---- names ---- */

/* The file name of a path: after its last '/', or when there is none its
 * last '\\', or the whole path. */
static const char *file_name(const char *path)
{
	const char *s = strrchr(path, '/');
	if (s == NULL)
		s = strrchr(path, '\\');
	return s ? s + 1 : path;
}

/* Whether a name read from a trailer stands for a name on the card. The
 * last four characters (the extension) are not compared, so a recording
 * still named .tmp matches a trailer that names its .avi, and the other way
 * round; both stems must agree in full. A name shorter than four characters
 * has no extension and is compared whole. When the trailer text fills its
 * whole field, the path was cut to fit: its stem then has to begin the
 * name's stem. */
static int same_name(const char *in, const char *name, int text_full)
{
	size_t li = strlen(in), ln = strlen(name);
	if (li < 4 || ln < 4)
		return strcmp(in, name) == 0;
	if (li == ln || (text_full && li < ln))
		return memcmp(in, name, li - 4) == 0;
	return 0;
}

/* The path text of a trailer written by the repair: on the card the
 * recording's own path; elsewhere "/mnt/mmc/" and its file name, which the
 * test elsewhere compares. A text too long for the field keeps its end (the
 * extension) and loses characters before it. */
static void trailer_text(const struct run *r, char text[AVI_TRAILER_TEXT_MAX + 1])
{
	const char *prefix = r->sd ? "" : SD_PREFIX "/";
	const char *name = r->sd ? r->path : file_name(r->path);
	size_t lp = strlen(prefix), ln = strlen(name);
	size_t keep = lp + ln <= AVI_TRAILER_TEXT_MAX ? ln : AVI_TRAILER_TEXT_MAX - lp - 4;
	size_t end = lp + keep;
	memcpy(text, prefix, lp);
	memcpy(text + lp, name, keep);
	if (keep < ln) {
		memcpy(text + end, name + ln - 4, 4);
		end += 4;
	}
	text[end] = '\0';
}

/* ---- tests of the file ---- */

static int parse_riff_head(FILE *f, FILE *out, uint32_t *riff_size)
{
	char id[4];
	if (fseeko(f, 0, SEEK_SET) != 0 || read_chars_bin(f, id, 4) || !fourcc_is(id, "RIFF")) {
		fprintf(out, "Not a RIFF file.\n");
		return -1;
	}
	if (read_long(f, riff_size)) {
		fprintf(out, "[%s:%d] read_long failed pos(%x)\n", "parse_riff", __LINE__, 4);
		return -1;
	}
	if (read_chars_bin(f, id, 4) || !fourcc_is(id, "AVI ")) {
		fprintf(out, "Not an AVI file.\n");
		return -1;
	}
	fprintf(out, "This is a AVI file.\n");
	return 0;
}

/* Whether the recording ends in a trailer that names it. Every failure to
 * read counts as a bad file. */
static int good_file(const struct run *r, uint32_t riff_size)
{
	char id[4], text[AVI_TRAILER_TEXT_MAX + 1];
	uint32_t size;
	int64_t at = (int64_t)riff_size - AVI_TRAILER_DATA;
	FILE *g = fopen(r->file, "rb");
	int text_full;

	if (g == NULL) {
		fprintf(r->out, "Could not open %s for input (errno %d: %s)\n", r->path, errno, strerror(errno));
		return 0;
	}
	if (at < 0 || fseeko(g, (off_t)at, SEEK_SET) != 0) {
		fprintf(r->out, "Could not seek to offset(%lld)\n", (long long)riff_size - AVI_TRAILER_SIZE);
		fclose(g);
		return 0;
	}
	if (read_chars_bin(g, id, 4) || !fourcc_is(id, "JUNK")) {
		fprintf(r->out, "invalid chunk offset or invalid file. is a broken file.\n");
		fclose(g);
		return 0;
	}
	if (read_long(g, &size)) {
		fprintf(r->out, "read_long failed. is a broken file.\n");
		fclose(g);
		return 0;
	}
	if (read_chars(g, text, AVI_TRAILER_TEXT_MAX)) {
		fprintf(r->out, "read_chars failed. is a broken file.\n");
		fclose(g);
		return 0;
	}
	fclose(g);
	text_full = strlen(text) == AVI_TRAILER_TEXT_MAX;

	if (r->sd) {
		if (!same_name(text, r->path, text_full)) {
			fprintf(r->out, "file path is not same. is a broken file. in(%s) f(%s)\n", text, r->path);
			return 0;
		}
	} else {
		const char *slash = strrchr(text, '/');
		const char *name = file_name(r->path);
		if (slash == NULL) {
			fprintf(r->out, "file path is not same. is a broken file.\n");
			return 0;
		}
		if (!same_name(slash + 1, name, text_full)) {
			fprintf(r->out, "file name is not same. is a broken file. in(%s) f(%s)\n", slash + 1, name);
			return 0;
		}
	}
	return 1;
}

/* Flushes the file to the card and closes it: a recording that the
 * recorder renames next must not lose its repair to a power cut. */
static int sync_close(FILE *f)
{
	int rc = 0;
	if (fflush(f) != 0 || fsync(fileno(f)) != 0)
		rc = -1;
	if (fclose(f) != 0)
		rc = -1;
	return rc;
}

static int failed(FILE *f, FILE *out)
{
	if (f != NULL) {
		fflush(f);
		fclose(f);
	}
	fprintf(out, "\33[33mRECOVERY FAILED\33[0m\n");
	return 1;
}

/* ---- command line ---- */

int avimend_run(int argc, char **argv, FILE *out)
{
	struct run r;
	const char *backup = NULL;
	int test = 0;
	uint32_t riff_size;
	FILE *f;

	memset(&r, 0, sizeof r);
	r.out = out;
	if (argc == 2) {
		r.path = argv[1];
	} else if (argc == 3) {
		r.path = argv[1];
		test = strtol(argv[2], NULL, 10) != 0;
	} else if (argc == 4 && strcmp(argv[1], "-b") == 0) {
		backup = argv[2];
		r.path = argv[3];
	} else {
		usage(out);
		return 0;
	}

	fprintf(out, "input : %s\n", r.path);
	if (board_file(r.path, r.file, sizeof r.file) != 0 || (f = fopen(r.file, "r+b")) == NULL) {
		fprintf(out, "Could not open %s for input/output (errno %d: %s)\n", r.path, errno, strerror(errno));
		return 1;
	}
	if (backup != NULL) {
		char backup_file[PATH_MAX];
		int rc = 4;
		/* A longer backup path is refused rather than cut into another. */
		if (strlen(backup) <= BACKUP_PATH_MAX && board_file(backup, backup_file, sizeof backup_file) == 0)
			rc = strcmp(backup, r.path) == 0 ? 4 : fileCopy(r.file, backup_file);
		if (rc != 0) {
			fprintf(out, "Could not copy from %s to %s\n", r.path, backup);
			fclose(f);
			return 1;
		}
	}
	r.sd = strncmp(r.path, SD_PREFIX, strlen(SD_PREFIX)) == 0;

	if (parse_riff_head(f, out, &riff_size) != 0)
		return failed(f, out);

	if (good_file(&r, riff_size)) {
		fprintf(out, "This is a good file\n");
		sync_close(f);
		fprintf(out, "fsync done. recovery finished.\n");
		return 0;
	}
	if (test) {
		fprintf(out, "Test mode. This is a bad file\n");
		return failed(f, out);
	}

	char text[AVI_TRAILER_TEXT_MAX + 1];
	trailer_text(&r, text);
	if (avi_repair(f, out, text) != 0)
		return failed(f, out);
	if (sync_close(f) != 0) {
		fprintf(out, "Could not flush %s to the card (errno %d: %s)\n", r.path, errno, strerror(errno));
		return failed(NULL, out);
	}
	fprintf(out, "fsync done. recovery finished.\n");
	return 0;
}
