// The touch calibration file, pointercal, as tslib's linear module reads it:
// one line of nine decimal numbers, no line end: the x coefficients of raw
// X and raw Y, the x offset, the same three for y, the divisor 65536, and
// the panel's width and height.
//
// It goes to the file TSLIB_CALIBFILE names, else /mnt/userdata/pointercal.
// The factory default in the program folder (/mnt/blackbox) is never
// written: when TSLIB_CALIBFILE names a file there, the calibration goes to
// /mnt/userdata/pointercal, which TSLIB_CALIBFILE names from then on.
#pragma once
#include <string>

#include "calibration/calibration_fit.h"

class CApplicationBase;

constexpr const char* kPointercalUserFile = "/mnt/userdata/pointercal";

std::string PointercalText(const CALIBRATION& cal, int panelWidth, int panelHeight);

struct PointercalTarget {
  std::string file;              // the file to write
  bool replacesDefault = false;  // TSLIB_CALIBFILE named the factory default
};
// Reads TSLIB_CALIBFILE (logged) now; the environment is read and set on
// the receive thread only.
PointercalTarget PointercalTargetNow(CApplicationBase* log);

// Writes the text under a temporary name beside file, syncs it and renames
// it over file (mode 0644), so a stop at any moment leaves the old file or
// the new one whole. Returns 0, or -1 (logged; the temporary file removed).
int PointercalSave(const std::string& file, const std::string& text, CApplicationBase* log);
// Its two halves: the synced temporary file (its name in *temp), and the
// rename with the folder's sync.
int PointercalStage(const std::string& file, const std::string& text, std::string* temp, CApplicationBase* log);
int PointercalCommit(const std::string& temp, const std::string& file, CApplicationBase* log);
