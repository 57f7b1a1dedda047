// Hand-offs to the rooms of corvis that are not built yet: the recorded-file
// list. Each logs its call with "not there yet" and does nothing else; its
// room replaces it.
#pragma once

// The recorded-file list.
void FileListInit();
void FileListDeinit();
