// The recorder's process shell: command line, start banner, signals, the
// services it opens, RecordInit with its threads, the main loop and the
// orderly shutdown.
#pragma once

struct RecordOptions {
  bool waitMode = true;     // no argument: wait for corvad's commands
  int recordMode = 0;       // -r: 0 drive, 1 park, 2 live (2 and above)
  int channels[3] = {1, 0, 0};  // -c: front, first rear, second rear
  int timelapse = 0;        // -t
  int factory = 0;          // -f
};

enum RecordParse { RECORD_PARSE_RUN = 0, RECORD_PARSE_HELP = 1, RECORD_PARSE_USAGE_ERROR = 2 };

// Reads the command line ("hr:c:t:f:"). -c outside 1-3, a value that is not
// a number, a negative value and an unknown option are usage errors.
RecordParse RecordParseOptions(int argc, char** argv, RecordOptions* out);
void RecordPrintUsage();
void RecordPrintBanner();

// The queues and the timer set of the program, and their end.
int RecordServicesOpen();
void RecordServicesClose();

// Prepares the context, starts the alive timer and, in stand-alone mode,
// the recording; then starts RecordThread and IPCRecord. Returns 0, -1 when
// the live view of stand-alone mode finds no usable card, or non-zero when
// a thread could not be created.
int RecordInit(int waitMode, int recordMode, const int channels[3], int timelapse, int factory);
void RecordDestroy();
// Shutdown entry for a caller that ends the recorder itself.
void DeInit(int command, int param);

// The main loop: exit messages until the run flag is cleared. Returns when
// the program is to end.
void RecordMainLoop();
// The whole program.
int RecordMain(int argc, char** argv);
