// corlink's command loop and the polling of dongle, address and name, and
// the bring-up sequence that runs after a signal ended the first loop.
#pragma once

// The loop: takes queue 9000 between polls and polls the link. Returns 1
// when a signal ended it or 9004 came (Corlink().exitRequested).
int wifi_monitor();
// Finds the dongle, connects, waits for the address and checks the name,
// each with its limits; a failure reports 1158 and leaves the link state
// where it stopped.
void wifi_bring_up();

// The handler of SIGINT, SIGTERM, SIGABRT and SIGSEGV. It only records the
// signal and ends the first loop (after which the signals are ignored); a
// crash signal is raised again with its default action.
void WifiSignalHandler(int sig);
void WifiInstallSignals();
