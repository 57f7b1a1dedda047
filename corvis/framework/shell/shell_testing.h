// Hooks for the shell's tests; product code never calls them.
#pragma once

namespace corvis::testing {

// Takes folder as the program's folder (a host folder, used as it is).
void SetProgramFolder(const char* folder);

}  // namespace corvis::testing
