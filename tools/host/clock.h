#pragma once

#include <windows.h>

// The performance counter in milliseconds, from an arbitrary origin.
double NowMs();
// Milliseconds between two performance-counter readings.
double CounterMs(LONGLONG from, LONGLONG to);
