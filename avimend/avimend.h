/* avimend as a library: the program, the tests and the fuzz target run the
 * same code. Nothing is kept between calls. */
#ifndef AVIMEND_H
#define AVIMEND_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs avimend on its command line (argv[0] is the program name), writing
 * every message to out, and returns the exit status: 0 for a good or a
 * repaired file and for the usage text, 1 for every failure. */
int avimend_run(int argc, char **argv, FILE *out);

/* Copies a file (both paths name files here); see avimend.c for the
 * results. */
int fileCopy(const char *source, const char *destination);

#ifdef __cplusplus
}
#endif

#endif
