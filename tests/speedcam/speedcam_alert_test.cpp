#include "speedcam_test_util.h"
using namespace spdcamtest;
TEST(Explore, DrivePast) {
  ScratchDir dir;
  LatLon home{36.0, 127.0};
  LatLon cam = Offset(home, 0, 1500);
  Database db = Build(GridAround(home), {FixedCamera(cam, 0)});
  ASSERT_EQ(OpenInZone0(dir, db.bytes), 0);
  auto fixes = Drive({home, Offset(home, 0, 3000)}, 60);
  for (size_t i = 0; i < fixes.size(); ++i) {
    SPDCAM_RESULT r = Lookup(fixes[i]);
    double d = DistanceM({fixes[i].lat, fixes[i].lon}, cam);
    if (r.count) printf("%zu d=%.0f n=%d st=%d cls=%d lim=%d lat=%f lon=%f\n", i, d, r.count, r.alerts[0].warningState, r.alerts[0].cameraClass, r.alerts[0].speedLimit, r.alerts[0].latitude, r.alerts[0].longitude);
  }
  printf("cam %f %f\n", cam.lat, cam.lon);
  SPDCAM_Close(0);
}
