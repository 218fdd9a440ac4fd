#pragma once

// The soak's verdicts on what it measured, with their bounds.

// What the init/quit cycles leave in the heaps per cycle may exceed the
// reference library's by this much. Both leave 92 B per cycle here (Wine's
// own), the planted leak of 16 KB per init shows as 16,476 B; the bound
// lies well between them.
constexpr double kHeapBoundBytes = 1024.0;

// True when 'oursPerCycle' bytes left in the heaps per cycle are within the
// bound of the reference's 'referencePerCycle'.
bool HeapWithinBound(double oursPerCycle, double referencePerCycle);

// True when the plug-in's queue took enough of the 'asked' hostile posts
// for the round to have attacked it: at least nine in ten ('posted'). The
// queue holds 10,000 messages; one refused now and then when it is full is
// no finding, and fewer taken would leave the attack untried.
bool DeliveredEnough(long posted, long asked);

// The host's own render calls during a flood of posted WM_D3D_RENDER must
// stay at least this share of those in the same span without it. Each post,
// even ignored, costs the player's loop one pass without a render: under
// Wine on this shared machine about 0.7 ms, so 5,000 of them take about a
// quarter of a 14 s span. A window that draws a frame for each post leaves
// the host less than a quarter of its calls (295 of 1,300 in 14 s). The
// bound lies between the two.
constexpr double kFloodPaceShare = 0.5;

// True when 'flooded' render calls kept the pace of 'quiet' ones.
bool KeptPaceUnderFlood(long flooded, long quiet);
