// The model name and the program folder of corvad, and the other programs
// it starts from that folder and ends: correx, corlink, cormira, corvis.
#pragma once

// The maker's name, the model name ("KT-71A") and the program folder.
constexpr char APP_COMPANY_NAME[] = "Orvel";
int SetModelName();
const char* GetModelName();
// The folder the other programs are started from, from argv[0]: the text
// before its last '/'; a folder starting with '.' is taken from the working
// directory; without a '/', "/mnt/blackbox/bin/" (on the board).
void SetCurrPath(const char* argv0);
const char* GetCurrPath();

// Program starts, without a shell. The command line (logged as it would
// read in a shell, "<folder>/<name> ... &") is at most 128 bytes; a longer
// one, or an unusable folder, is logged and nothing is started.
void AppCallRecord();         // correx
// correx unless it runs already ("CORVAD run CORREX."); true when started.
bool AppCallRecordUnlessRunning();
void AppCallFactoryRecord();  // correx -r2 -c2 -f1
void AppCallConnect();        // corlink, when it does not run
void AppCallPlayer();         // cormira
void AppCallGui();            // corvis -n<model> -sPOWERON (or -sINITPOWERON)
int AppRecordDeinit();        // ends correx
int AppConnectDeinit();       // ends corlink
