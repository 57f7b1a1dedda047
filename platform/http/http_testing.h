// Test hooks of the HTTP library.
#pragma once

#include "http/http.h"

namespace bb::http::testing {

// Sets the library second to ms milliseconds (0 restores the default).
void SetSecondMs(int ms);
// Connections the server holds (those being closed not counted).
unsigned Connections(KSR_HTTP_HANDLE server);

}  // namespace bb::http::testing
