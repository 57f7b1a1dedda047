/*
 * Runs avimend_run with messages on stdout, flushes them, then returns its status.
 */
#include <stdio.h>

#include "avimend.h"

int main(int argc, char **argv)
{
	int rc = avimend_run(argc, argv, stdout);
	fflush(stdout);
	return rc;
}
