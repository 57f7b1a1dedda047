// GPIO lines and the ADC, over the sysfs GPIO class of the board
// (/sys/class/gpio/export, gpio<N>/direction, gpio<N>/value), reached
// through the board seam.
#pragma once

// A claimed GPIO line; null stands for a line that cannot be had, and
// every call below accepts null and then does nothing.
struct bbGpioLine;

// Claims line gpio (exporting it when the board has not yet). Returns null
// when the line does not exist.
bbGpioLine* bbGpioInit(int gpio);
// dir 1: output, driven at the level last given to bbGpioSetValue (so a
// line set to 1 first is driven high as it becomes an output); 0: input.
// Returns 0, or -1 on failure.
int bbGpioDirection(bbGpioLine* handle, int dir);
// Drives the line to 0 or 1 (any nonzero value is 1). Returns 0 or -1.
int bbGpioSetValue(bbGpioLine* handle, int value);
// The line's level, 0 or 1; -1 when it cannot be read.
int bbGpioGetValue(bbGpioLine* handle);
// Releases the line (unexporting it when bbGpioInit exported it).
void bbGpioDeinit(bbGpioLine* handle);

// The ADC around the temperature reads: a handle for the channel, released
// with bbAdcDeinit. The readings themselves come from sysfs nodes.
struct bbAdc;
bbAdc* bbAdcInit(int channel);
void bbAdcDeinit(bbAdc* handle);
