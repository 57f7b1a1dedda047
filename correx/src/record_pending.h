// Recorder services that are not built into this program yet: the option
// files and the debug dump, and the scripted test thread. Each entry logs its
// name when it is called and has no other effect.
#pragma once
#include <cstddef>

// Reads the option files of the card's CONFIG folder.
int RecordStartOptionCheck();
// Prints every field of the own record.
void RecordPrintInfo();
// Reloads the image-tuning version text.
int Record_isp_tuning_ver_reload(int flag);
// Starts the scripted test thread over a copy of data.
int RecordTestScriptStart(const void* data, size_t length);
