#pragma once

// The result lines that scripts/soak gathers into its table, and the
// watchdog that turns a hang or a crash into one of them.

#include <windows.h>

#include "soak/soak_screen.h"

// Ends the process (exit code 3, a FAIL line naming the stage) when no Beat
// came for timeoutMs: a render call or message that never returns is a
// finding, not a reason to wait for ever. A crash ends it as well (exit
// code 4, a FAIL line with the exception and where it happened).
void StartWatchdog(const char* scenario, DWORD timeoutMs);
void Beat(const char* stage);

// One result line: "SOAK <scenario> <check> PASS|FAIL <detail>".
void Result(const char* scenario, const char* check, bool ok, const char* format, ...);
int FailureCount();
// The "desktop-after-quit" line: the display is back in 'desktop'.
void ResultDesktopBack(const char* scenario, const DisplayMode& desktop);
