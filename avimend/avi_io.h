/* Little-endian field access on an open file, shared by the good-file test
 * and the repair. Every reader returns 0, or -1 when the file ends (or
 * fails) before the field is whole; every writer returns 0, or -1 on a
 * short or failed write. */
#ifndef AVIMEND_AVI_IO_H
#define AVIMEND_AVI_IO_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

int read_long(FILE *f, uint32_t *value);
int read_word(FILE *f, uint16_t *value);
int write_long(FILE *f, uint32_t value);
int write_word(FILE *f, uint16_t value);

/* Reads up to n bytes into text, stopping after a NUL byte; text (n + 1
 * bytes) always ends with a NUL. Fails when the file ends before a NUL or
 * the n-th byte. */
int read_chars(FILE *f, char *text, size_t n);
/* Reads exactly n bytes. */
int read_chars_bin(FILE *f, void *buf, size_t n);
/* Writes a text without its NUL, at most 255 characters of it. */
int write_chars(FILE *f, const char *text);
/* Writes exactly n bytes. */
int write_chars_bin(FILE *f, const void *buf, size_t n);

/* Reads and writes of a 4-byte field in memory. */
uint32_t get_le32(const unsigned char *p);
void put_le32(unsigned char *p, uint32_t v);

/* Chunk ids and list types compared without regard to case. */
int fourcc_is(const char *id, const char *want);

#endif
