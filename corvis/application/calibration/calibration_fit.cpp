/*
 * Turns the raw samples of a calibration into seven integer constants. CalibrationCentre reduces
 * one press to a point, and PerformCalibration then checks the five points for a plausible shape
 * and fits a least-squares plane for each panel axis. Points must be stored in slot order, four
 * corners in turn and then the centre, since the check compares them by index. Apart from
 * CalibrationCentre, which reorders its samples, the functions change only the constants.
 */
#include "calibration/calibration_fit.h"

#include <tslib.h>

#include <algorithm>
#include <cstdlib>

#include "screen/app_base.h"

// Uses the variable named log of the function it stands in; when that is null the arguments are
// not evaluated. The do-while makes it one statement, so it can follow an if without braces.
#define CAL_LOG(level, ...)                                \
  do {                                                     \
    if (log != nullptr) log->AppDebug(level, __VA_ARGS__); \
  } while (0)

// Sorts s in place, once by x and once by y, so the two results may come from different samples.
// Middle values keep a stray reading out: x values 100, 102, 104 and 900 give (102 + 104) / 2 =
// 103. The count must be at least 1.
void CalibrationCentre(ts_sample* s, int count, int* x, int* y) {
  const int m = count / 2;
  std::sort(s, s + count, [](const ts_sample& a, const ts_sample& b) { return a.x < b.x; });
  *x = count <= 3 ? s[m].x : (s[m - 1].x + s[m].x) / 2;
  std::sort(s, s + count, [](const ts_sample& a, const ts_sample& b) { return a.y < b.y; });
  *y = count == 1 ? s[0].y : (s[m - 1].y + s[m].y) / 2;
}

int CalibrationValid(const CALIBRATION& c, int rawMax, CApplicationBase* log) {
  // 5 % and 20 % of the range, and its middle: 204, 819 and 2047 for 12 bits.
  const int align = rawMax * 5 / 100, span = rawMax * 20 / 100, middle = rawMax / 2;
  const int32_t* x = c.x;
  const int32_t* y = c.y;
  // Slots 0 and 3 share one reference x, as do 1 and 2, so their raw x should nearly agree; the
  // same holds for y with 0 and 1, and with 2 and 3. A panel whose raw axes are swapped fails
  // here.
  const int leftGap = std::abs(x[0] - x[3]), rightGap = std::abs(x[1] - x[2]);
  const int xAvr = (leftGap + rightGap) / 2, xDiff = std::abs(leftGap - rightGap);
  const int topGap = std::abs(y[0] - y[1]), bottomGap = std::abs(y[2] - y[3]);
  const int yAvr = (topGap + bottomGap) / 2, yDiff = std::abs(topGap - bottomGap);
  const int cornerX = (x[0] + x[1] + x[2] + x[3]) / 4, cornerY = (y[0] + y[1] + y[2] + y[3]) / 4;

  CAL_LOG(0, "touch resolution:%d, 5%%:%d\n", rawMax, align);
  for (const char* label : {"old", "new"}) {
    CAL_LOG(0, "%s:(%d,%d),(%d,%d),(%d,%d),(%d,%d),(%d,%d)\n", label, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3],
            x[4], y[4]);
  }
  CAL_LOG(0, "left gap:%d, right gap:%d, x diff:%d, x avr:%d(%d)\n", leftGap, rightGap, xDiff, xAvr,
          (leftGap + rightGap) / 40);
  CAL_LOG(0, "top gap:%d, bottom gap:%d, y diff:%d, y avr:%d(%d)\n", topGap, bottomGap, yDiff, yAvr,
          (topGap + bottomGap) / 40);
  CAL_LOG(0, "c x avr:%d, c y avr:%d\n", cornerX, cornerY);

  // Both tests are needed: gaps of 0 and 300 average 150, within the 204 of a 12-bit panel, but
  // their difference of 300 is refused.
  if (xAvr > align || xDiff > align) {
    CAL_LOG(-1, "ts_calibrate: x diff error. %d, %d > %d\n", xDiff, xAvr, align);
    return 0;
  }
  if (yAvr > align || yDiff > align) {
    CAL_LOG(-1, "ts_calibrate: y diff error. %d, %d > %d\n", yDiff, yAvr, align);
    return 0;
  }
  // Corners on opposite sides must lie at least span apart. The absolute value lets a raw axis run
  // in either direction.
  if (std::abs(x[0] - x[1]) < span || std::abs(x[2] - x[3]) < span) {
    CAL_LOG(-1, "ts_calibrate: x gap error. %d, %d < %d\n", std::abs(x[0] - x[1]), std::abs(x[2] - x[3]), span);
    return 0;
  }
  if (std::abs(y[0] - y[3]) < span || std::abs(y[1] - y[2]) < span) {
    CAL_LOG(-1, "ts_calibrate: y gap error. %d, %d < %d\n", std::abs(y[0] - y[3]), std::abs(y[1] - y[2]), span);
    return 0;
  }
  // Both ends are included: for 12 bits the centre must lie within 1843 to 2251, and also within
  // 204 of the corners' mean.
  auto near = [&](int v, int around) { return v >= around - align && v <= around + align; };
  if (!near(x[4], middle)) {
    CAL_LOG(-1, "ts_calibrate: center x error. %d > %d\n", x[4], cornerX);
    return 0;
  }
  if (!near(y[4], middle)) {
    CAL_LOG(-1, "ts_calibrate: center y error. %d > %d\n", y[4], cornerY);
    return 0;
  }
  if (!near(x[4], cornerX)) {
    CAL_LOG(-1, "ts_calibrate: center x error. %d > %d\n", x[4], cornerX);
    return 0;
  }
  if (!near(y[4], cornerY)) {
    CAL_LOG(-1, "ts_calibrate: center y error. %d > %d\n", y[4], cornerY);
    return 0;
  }
  CAL_LOG(0, "ts_calibrate: valid check ok.\n");
  return 1;
}

int CalibrationFit(CALIBRATION* c, CApplicationBase* log) {
  // Sums of the raw values and their products; each product is made in
  // 32-bit integers (12-bit values fit) and added as a float.
  float n = kCalibrationPoints, x = 0, y = 0, x2 = 0, y2 = 0, xy = 0;
  for (int i = 0; i < kCalibrationPoints; ++i) {
    x += static_cast<float>(c->x[i]);
    y += static_cast<float>(c->y[i]);
    x2 += static_cast<float>(c->x[i] * c->x[i]);
    y2 += static_cast<float>(c->y[i] * c->y[i]);
    xy += static_cast<float>(c->x[i] * c->y[i]);
  }
  // Determinant of the symmetric matrix with rows (n, x, y), (x, x2, xy) and (y, xy, y2). It is
  // zero when the points lie on one line, which leaves no single solution.
  const float det = n * (x2 * y2 - xy * xy) + x * (xy * y - x * y2) + y * (x * xy - y * x2);
  CAL_LOG(0, "ts_calibrate: determinant : %f\n", static_cast<double>(det));
  if (det < 0.1f && det > -0.1f) {
    CAL_LOG(-1, "ts_calibrate: determinant is too small : %f\n", static_cast<double>(det));
    return 0;
  }
  // The inverse of the normal equations' matrix (symmetric).
  const float a = (x2 * y2 - xy * xy) / det, b = (xy * y - x * y2) / det, cc = (x * xy - y * x2) / det;
  const float e = (n * y2 - y * y) / det, f = (x * y - n * xy) / det, i = (n * x2 - x * x) / det;
  // A coefficient is truncated toward zero; one past 32 bits (points all
  // but in a line) fails the fit.
  bool fits = true;
  auto scaled = [&](float v) {
    const float s = v * 65536;
    // Written as a negated range test so that a NaN is refused too; converting such a value to an
    // integer would be undefined. A factor of 0.5 becomes 32768, and a constant term of 32768 or
    // more does not fit.
    if (!(s > -2147483648.0f && s < 2147483648.0f)) {
      fits = false;
      return int32_t{0};
    }
    return static_cast<int32_t>(s);
  };
  // Finds r0, r1 and r2 so that r0 + r1 * x + r2 * y comes closest to the reference values, by
  // multiplying the inverse matrix with the sums z, zx and zy.
  auto solve = [&](const int32_t* ref, int32_t* out) {
    float z = 0, zx = 0, zy = 0;
    for (int k = 0; k < kCalibrationPoints; ++k) {
      z += static_cast<float>(ref[k]);
      zx += static_cast<float>(ref[k] * c->x[k]);
      zy += static_cast<float>(ref[k] * c->y[k]);
    }
    const float r0 = a * z + b * zx + cc * zy, r1 = b * z + e * zx + f * zy, r2 = cc * z + f * zx + i * zy;
    CAL_LOG(0, "%f %f %f\n", static_cast<double>(r0), static_cast<double>(r1), static_cast<double>(r2));
    out[0] = scaled(r0);
    out[1] = scaled(r1);
    out[2] = scaled(r2);
  };
  solve(c->xfb, &c->a[0]);
  solve(c->yfb, &c->a[3]);
  // The common divisor: panel x is (a[0] + a[1] * x + a[2] * y) / a[6], and panel y uses a[3] to
  // a[5] in the same way.
  c->a[6] = 65536;
  if (!fits) CAL_LOG(-1, "ts_calibrate: coefficients out of range\n");
  return fits ? 1 : 0;
}

int PerformCalibration(CALIBRATION* c, int rawMax, CApplicationBase* log) {
  // The fit runs only on points that passed the check, so a refused set leaves the constants as
  // they were.
  return CalibrationValid(*c, rawMax, log) != 0 && CalibrationFit(c, log) != 0 ? 1 : 0;
}
