#include "speedcam_test_util.h"
