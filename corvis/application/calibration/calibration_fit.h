// The touch calibration's arithmetic: the centre of one press from its raw
// samples, the plausibility checks of the five pressed points, and the
// least-squares fit of the affine map from raw panel coordinates to the
// panel's pixels that tslib's linear module applies.
//
// Raw coordinates run from 0 to the panel's largest value (4095 for its
// 12 bits on the device, bb::board::TouchRawMax). The five points are held
// by slot: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, 4 centre
// of the panel (in its own, portrait, orientation).
#pragma once
#include <cstdint>

struct ts_sample;
class CApplicationBase;

constexpr int kCalibrationPoints = 5;
// Samples kept of one press; at most kCalibrationCounted of them count.
constexpr int kCalibrationSamples = 128;
constexpr int kCalibrationCounted = 127;

struct CALIBRATION {
  int32_t x[kCalibrationPoints];    // raw, by slot
  int32_t xfb[kCalibrationPoints];  // the slot's reference point in pixels
  int32_t y[kCalibrationPoints];
  int32_t yfb[kCalibrationPoints];
  // x = (a[0] + a[1] * X + a[2] * Y) / a[6], y = (a[3] + a[4] * X + a[5] * Y) / a[6]
  int32_t a[7];
};

// The centre of a press's count samples (1 to kCalibrationSamples; they are
// sorted in place): x the middle sample by x for up to three samples, else
// the mean of the two middle ones; y the mean of the two middle ones by y
// (a single sample's own y). Means are truncated toward zero.
void CalibrationCentre(ts_sample* samples, int count, int* x, int* y);

// 1 when the raw points lie as five presses on the targets can (columns and
// rows aligned within 5 % of the range 0..rawMax, spans of at least 20 %,
// the centre within 5 % of the middle and of the corners' mean); else 0.
// Every figure and the first failure are logged through log (nullptr: no
// log).
int CalibrationValid(const CALIBRATION& cal, int rawMax, CApplicationBase* log);
// The fit in single precision, coefficients scaled by 65536 into a[]; 0
// when the points do not determine it (logged).
int CalibrationFit(CALIBRATION* cal, CApplicationBase* log);
// Both, in that order.
int PerformCalibration(CALIBRATION* cal, int rawMax, CApplicationBase* log);
