// The screens until their rooms are built: a stand-in with the screen's id
// and name, which takes every call and logs it with "not there yet". The
// stand-ins of apps 0, 1, 2, 4, 6 and 9 also take the further entry points
// of app_screens.h.
#pragma once
#include "screen/app_base.h"

CApplicationBase* GuiAppStandIn(int id, const char* name);
