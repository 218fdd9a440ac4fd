/*
 * Judges soak measurements by stateless comparisons against fixed bounds.
 */
#include "soak/soak_verdicts.h"

bool HeapWithinBound(double oursPerCycle, double referencePerCycle) {
  return oursPerCycle <= referencePerCycle + kHeapBoundBytes;
}

bool DeliveredEnough(long posted, long asked) {
  // Division truncates: 19 asked tolerates one refusal, 9 none.
  return asked > 0 && posted >= asked - asked / 10;
}

bool KeptPaceUnderFlood(long flooded, long quiet) {
  // Without the first test, two zero counts would pass.
  return quiet > 0 && static_cast<double>(flooded) >= kFloodPaceShare * static_cast<double>(quiet);
}
