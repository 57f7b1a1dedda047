// Posters for the phone app's requests that carry a file name or the
// remote settings record to the state machine. Same rules as the posters
// of app_message.h: a bbMemAlloc block that the handler frees, nothing
// posted when it cannot be had.
#pragma once
#include "records/network.h"

// Parameter 2 is the name's length; the block holds the name and its end.
// A null name posts length 0 and no block.
int AppUiFirmUpCommand(int id, const char* name);
// Parameter 2 is 136; the block (137 bytes, zeroed) holds the record. A
// null record posts length 0 and no block.
int AppUiNetConfigCommand(int id, const NETDEVICE_CONFIG* config);
