/*
 * Assembles and splits 16- and 32-bit fields byte by byte, so the host's byte order doesn't
 * matter. The file calls work at the stream's current position and move it on, so successive calls
 * take consecutive fields.
 */
#include "avi_io.h"

#include <ctype.h>
#include <string.h>

uint32_t get_le32(const unsigned char *p)
{
	/* Widened before the shift: a byte of 0x80 or more, promoted to int, would overflow at << 24. */
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void put_le32(unsigned char *p, uint32_t v)
{
	p[0] = (unsigned char)v;
	p[1] = (unsigned char)(v >> 8);
	p[2] = (unsigned char)(v >> 16);
	p[3] = (unsigned char)(v >> 24);
}

int read_long(FILE *f, uint32_t *value)
{
	unsigned char b[4];
	if (fread(b, 1, 4, f) != 4)
		return -1;
	*value = get_le32(b);
	return 0;
}

int read_word(FILE *f, uint16_t *value)
{
	unsigned char b[2];
	if (fread(b, 1, 2, f) != 2)
		return -1;
	*value = (uint16_t)(b[0] | b[1] << 8);
	return 0;
}

int write_long(FILE *f, uint32_t value)
{
	unsigned char b[4];
	put_le32(b, value);
	return fwrite(b, 1, 4, f) == 4 ? 0 : -1;
}

int write_word(FILE *f, uint16_t value)
{
	unsigned char b[2] = { (unsigned char)value, (unsigned char)(value >> 8) };
	return fwrite(b, 1, 2, f) == 2 ? 0 : -1;
}

int read_chars(FILE *f, char *text, size_t n)
{
	size_t i;
	for (i = 0; i < n; i++) {
		int c = getc(f);
		if (c == EOF) {
			text[i] = '\0';
			return -1;
		}
		text[i] = (char)c;
		/* The file is left just after the NUL, not n bytes on. */
		if (c == '\0')
			return 0;
	}
	text[n] = '\0';
	return 0;
}

int read_chars_bin(FILE *f, void *buf, size_t n)
{
	return fread(buf, 1, n, f) == n ? 0 : -1;
}

int write_chars(FILE *f, const char *text)
{
	size_t n = strnlen(text, 255);
	return fwrite(text, 1, n, f) == n ? 0 : -1;
}

int write_chars_bin(FILE *f, const void *buf, size_t n)
{
	return fwrite(buf, 1, n, f) == n ? 0 : -1;
}

int fourcc_is(const char *id, const char *want)
{
	int i;
	/* The ids need no NUL after them; the casts keep bytes above 0x7F in the range tolower
	   accepts. */
	for (i = 0; i < 4; i++)
		if (tolower((unsigned char)id[i]) != tolower((unsigned char)want[i]))
			return 0;
	return 1;
}
