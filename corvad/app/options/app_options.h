// The SD card's option, test and log switch files in /mnt/mmc/CONFIG.
#pragma once

// The log switch files, read at the first recording start of a run: 0
// when they were read now, 1 when they had been read before (the caller
// then writes no boot-log record for the start). bootlog.txt opens the
// boot log, which records the power-on.
int AppLogOptionCheck();
