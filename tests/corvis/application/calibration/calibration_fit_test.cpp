// The touch calibration's arithmetic and its file: the centre of a press,
// the checks of the five points at their edges, the fit against a least-
// squares solution worked out here in double precision, and the pointercal
// file: where it goes (never over the factory default) and how it replaces
// the old one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tslib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "calibration/calibration_fit.h"
#include "calibration/pointercal.h"
#include "sim/temp_board.h"
#include "spy_screens.h"
#include "support/log_capture.h"
#include "support/text.h"

namespace {

// The five points by slot: top-left, top-right, bottom-right, bottom-left
// corners (left and right x, top and bottom y) and the centre.
CALIBRATION Points(int xl, int xr, int yt, int yb, int cx, int cy) {
  CALIBRATION c = {};
  const int xs[] = {xl, xr, xr, xl, cx}, ys[] = {yt, yt, yb, yb, cy};
  for (int i = 0; i < kCalibrationPoints; ++i) c.x[i] = xs[i], c.y[i] = ys[i];
  return c;
}

TEST(CalibrationCentreTest, TheMiddleSamplesOfAPress) {
  struct Case {
    std::vector<std::pair<int, int>> samples;
    int x, y;
  };
  const Case cases[] = {
      {{{10, 20}}, 10, 20},
      // Up to three samples x is the middle one by x (the larger of two);
      // y is always the mean of the two middle ones.
      {{{30, 5}, {10, 9}}, 30, 7},
      {{{5, 1}, {9, 3}, {7, 8}}, 7, 2},
      {{{1, 1}, {2, 2}, {3, 3}, {40, 40}}, 2, 2},
      {{{100, 9}, {1, 4}, {4, 100}, {2, 1}, {3, 6}}, 2, 5},
  };
  for (const Case& c : cases) {
    std::vector<ts_sample> s;
    for (auto [x, y] : c.samples) {
      ts_sample one = {};
      one.x = x, one.y = y, one.pressure = 255;
      s.push_back(one);
    }
    int x = -1, y = -1;
    CalibrationCentre(s.data(), static_cast<int>(s.size()), &x, &y);
    EXPECT_EQ(x, c.x) << s.size() << " samples";
    EXPECT_EQ(y, c.y) << s.size() << " samples";
  }
}

// The panel's 12 bits.
TEST(CalibrationValidTest, ThePointsMustLieAsPressesOnTheTargetsCan) {
  struct Case {
    const char* name;
    CALIBRATION points;
    const char* error;  // nullptr: valid
  };
  CALIBRATION crooked = Points(700, 3340, 500, 3540, 2020, 2020);
  crooked.x[3] += 205;
  const Case cases[] = {
      {"wide", Points(700, 3340, 500, 3540, 2020, 2020), nullptr},
      {"column off by 205", crooked, "ts_calibrate: x diff error. 205, 102 > 204"},
      {"x span 818", Points(1637, 2455, 1000, 3000, 2047, 2000), "ts_calibrate: x gap error. 818, 818 < 819"},
      {"x span 819", Points(1637, 2456, 1000, 3000, 2047, 2000), nullptr},
      {"y span 818", Points(700, 3340, 1638, 2456, 2020, 2047), "ts_calibrate: y gap error. 818, 818 < 819"},
      {"y span 819", Points(700, 3340, 1638, 2457, 2020, 2047), nullptr},
      // Corners whose means are the range's middle, 2047.
      {"centre x 1842", Points(727, 3367, 727, 3367, 1842, 2047), "ts_calibrate: center x error. 1842 > 2047"},
      {"centre x 1843", Points(727, 3367, 727, 3367, 1843, 2047), nullptr},
      {"centre x 2251", Points(727, 3367, 727, 3367, 2251, 2047), nullptr},
      {"centre x 2252", Points(727, 3367, 727, 3367, 2252, 2047), "ts_calibrate: center x error. 2252 > 2047"},
      {"centre y 1842", Points(727, 3367, 727, 3367, 2047, 1842), "ts_calibrate: center y error. 1842 > 2047"},
      {"centre y 2251", Points(727, 3367, 727, 3367, 2047, 2251), nullptr},
      {"centre y 2252", Points(727, 3367, 727, 3367, 2047, 2252), "ts_calibrate: center y error. 2252 > 2047"},
      {"centre far from the corners", Points(1000, 3640, 500, 3540, 1900, 2020),
       "ts_calibrate: center x error. 1900 > 2320"},
  };
  corvistest::Spy<CApplicationBase> screen(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbtest::LogCapture log;
    EXPECT_EQ(CalibrationValid(c.points, 4095, &screen), c.error == nullptr ? 1 : 0);
    if (c.error != nullptr) {
      EXPECT_TRUE(log.Has(std::string(c.error) + "\n")) << log.Text();
    }
    EXPECT_EQ(log.Count("error"), c.error == nullptr ? 0u : 1u) << "the first failure ends the checks";
  }
}

// Least squares of v = a0 + a1 X + a2 Y over the points, in double.
std::vector<double> LeastSquares(const CALIBRATION& c, const int32_t* ref) {
  double m[3][4] = {};
  for (int i = 0; i < kCalibrationPoints; ++i) {
    const double row[3] = {1, static_cast<double>(c.x[i]), static_cast<double>(c.y[i])};
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) m[r][k] += row[r] * row[k];
      m[r][3] += row[r] * ref[i];
    }
  }
  for (int p = 0; p < 3; ++p) {
    for (int r = p + 1; r < 3; ++r) {
      const double f = m[r][p] / m[p][p];
      for (int k = p; k < 4; ++k) m[r][k] -= f * m[p][k];
    }
  }
  std::vector<double> a(3);
  for (int r = 2; r >= 0; --r) {
    double v = m[r][3];
    for (int k = r + 1; k < 3; ++k) v -= m[r][k] * a[static_cast<size_t>(k)];
    a[static_cast<size_t>(r)] = v / m[r][r];
  }
  return a;
}

TEST(CalibrationFitTest, TheCoefficientsAreTheLeastSquaresMapScaledBy65536) {
  // Presses near the targets of a 320 x 480 panel, a few counts off.
  CALIBRATION c = Points(700, 3340, 500, 3540, 2020, 2020);
  const int noise[5][2] = {{3, -5}, {-7, 2}, {4, 6}, {-2, -3}, {5, 1}};
  const int ref[5][2] = {{50, 50}, {270, 50}, {270, 430}, {50, 430}, {160, 240}};
  for (int i = 0; i < kCalibrationPoints; ++i) {
    c.x[i] += noise[i][0], c.y[i] += noise[i][1];
    c.xfb[i] = ref[i][0], c.yfb[i] = ref[i][1];
  }
  ASSERT_EQ(PerformCalibration(&c, 4095, nullptr), 1);
  const std::vector<double> x = LeastSquares(c, c.xfb), y = LeastSquares(c, c.yfb);
  // The slopes within one unit; the offsets, of some 500,000 units, within
  // what single precision keeps of them (32 units: half a thousandth of a
  // pixel).
  for (int k = 0; k < 3; ++k) {
    const double within = k == 0 ? 32 : 1;
    EXPECT_NEAR(c.a[k], std::trunc(x[static_cast<size_t>(k)] * 65536), within) << "x " << k;
    EXPECT_NEAR(c.a[3 + k], std::trunc(y[static_cast<size_t>(k)] * 65536), within) << "y " << k;
  }
  EXPECT_EQ(c.a[6], 65536);
  // The file's order: the x coefficients of X and Y, the x offset, the
  // same for y, the divisor and the panel.
  std::ostringstream want;
  want << c.a[1] << " " << c.a[2] << " " << c.a[0] << " " << c.a[4] << " " << c.a[5] << " " << c.a[3]
       << " 65536 320 480";
  EXPECT_EQ(PointercalText(c, 320, 480), want.str());
}

TEST(CalibrationFitTest, PointsInALineDetermineNoMap) {
  CALIBRATION c = {};
  for (int i = 0; i < kCalibrationPoints; ++i) c.x[i] = c.y[i] = 500 + 700 * i;
  corvistest::Spy<CApplicationBase> screen(2);
  bbtest::LogCapture log;
  EXPECT_EQ(CalibrationFit(&c, &screen), 0);
  EXPECT_TRUE(log.Has("ts_calibrate: determinant is too small : 0.000000\n")) << log.Text();
}

class PointercalFileTest : public ::testing::Test {
 protected:
  void TearDown() override { ::unsetenv("TSLIB_CALIBFILE"); }
  std::string Path(const std::string& device) { return board_->Path(device); }

  bb::sim::TempBoard board_;
};

TEST_F(PointercalFileTest, ItGoesWhereTslibLooksButNeverOverTheFactoryDefault) {
  struct Case {
    const char* named;  // TSLIB_CALIBFILE below the board root; nullptr: unset
    const char* file;
    bool replacesDefault;
  };
  const Case cases[] = {
      {nullptr, "/mnt/userdata/pointercal", false},
      {"/mnt/userdata/other", "/mnt/userdata/other", false},
      {"/mnt/blackbox/bin/default_pointercal", "/mnt/userdata/pointercal", true},
      {"/mnt/userdata/../blackbox/bin/default_pointercal", "/mnt/userdata/pointercal", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named != nullptr ? c.named : "unset");
    if (c.named != nullptr) {
      ::setenv("TSLIB_CALIBFILE", Path(c.named).c_str(), 1);
    } else {
      ::unsetenv("TSLIB_CALIBFILE");
    }
    const PointercalTarget t = PointercalTargetNow(nullptr);
    EXPECT_EQ(t.file, Path(c.file));
    EXPECT_EQ(t.replacesDefault, c.replacesDefault);
  }
}

TEST_F(PointercalFileTest, TheNewFileReplacesTheOldWholeOrNotAtAll) {
  const std::string file = Path("/mnt/userdata/pointercal");
  ASSERT_TRUE(std::ofstream(file) << "old");
  const mode_t mask = ::umask(077);
  // Stopped between its write and its rename, the old file stays whole.
  std::string temp;
  ASSERT_EQ(PointercalStage(file, "1 2 3 4 5 6 65536 320 480", &temp, nullptr), 0);
  EXPECT_EQ(bbtest::ReadFile(file), "old");
  EXPECT_EQ(bbtest::ReadFile(temp), "1 2 3 4 5 6 65536 320 480");
  // The next save puts the new text in place, no line end, readable by all.
  ASSERT_EQ(PointercalSave(file, "7 8 9 10 11 12 65536 320 480", nullptr), 0);
  ::umask(mask);
  EXPECT_EQ(bbtest::ReadFile(file), "7 8 9 10 11 12 65536 320 480");
  EXPECT_NE(::access(temp.c_str(), F_OK), 0);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  corvistest::Spy<CApplicationBase> screen(2);
  bbtest::LogCapture log;
  EXPECT_EQ(PointercalSave(Path("/mnt/userdata/none/pointercal"), "x", &screen), -1);
  EXPECT_TRUE(log.Has("[Error] Calibration file open error. error:2(No such file or directory)\n")) << log.Text();
}

}  // namespace
