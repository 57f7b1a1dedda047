// Test hooks of the HTTP library.
#pragma once

namespace bb::http::testing {

// Sets the library second to ms milliseconds (0 restores the default).
void SetSecondMs(int ms);

}  // namespace bb::http::testing
