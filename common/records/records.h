// Every record that crosses programs.
#pragma once
#include "records/autorec.h"
#include "records/cormira.h"
#include "records/correx_info.h"
#include "records/corvad_info.h"
#include "records/debug_mode.h"
#include "records/gps.h"
#include "records/http_answers.h"
#include "records/network.h"
#include "records/power_off.h"
#include "records/sdcard.h"
#include "records/userdata.h"
#include "records/wire_time.h"
