#include "soak/soak_verdicts.h"

bool HeapWithinBound(double oursPerCycle, double referencePerCycle) {
  return oursPerCycle <= referencePerCycle + kHeapBoundBytes;
}

bool DeliveredEnough(long posted, long asked) {
  return asked > 0 && posted >= asked - asked / 10;
}
