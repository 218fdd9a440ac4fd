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
