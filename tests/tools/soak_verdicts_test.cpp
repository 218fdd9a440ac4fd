#include <gtest/gtest.h>

#include "soak/soak_verdicts.h"

// The soak's verdicts on the figures it measures, at the figures seen.

namespace {

TEST(SoakVerdicts, HeapPerCycleAgainstTheReference) {
  struct Case {
    double ours, reference;
    bool within;
  } const kCases[] = {
      {92, 92, true},        // both leave Wine's 92 B
      {-40, 92, true},       // ours gave back more
      {600, 92, true},       // a few hundred bytes: noise, no leak
      {2140, 92, false},     // a 2 KB leak per init
      {4188, 92, false},     // a 4 KB leak per init
      {16476, 92, false},    // the planted 16 KB leak, as measured
      {16476, 16476, true},  // what the reference leaves as well is Wine's
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(HeapWithinBound(c.ours, c.reference), c.within)
        << "ours " << c.ours << " B, reference " << c.reference << " B";
  }
}

TEST(SoakVerdicts, HostilePostsDelivered) {
  struct Case {
    long posted, asked;
    bool enough;
  } const kCases[] = {
      {9953, 10000, true},  // as measured: a few refused when the queue was full
      {10000, 10000, true},
      {950, 1000, true},
      {9000, 10000, true},   // exactly nine in ten: enough
      {8999, 10000, false},  // one short of it
      {900, 1000, true},
      {8000, 10000, false},
      {5000, 10000, false},
      {1000, 10000, false},  // one in ten: the attack mostly untried
      {0, 10000, false},
      {0, 0, false},  // nothing asked: nothing tried
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DeliveredEnough(c.posted, c.asked), c.enough)
        << c.posted << " of " << c.asked << " delivered";
  }
}

TEST(SoakVerdicts, RenderCallsKeptUnderFlood) {
  struct Case {
    long flooded, quiet;
    bool kept;
  } const kCases[] = {
      {300, 300, true},
      {330, 300, true},   // the flooded span ran faster
      {225, 300, true},   // Wine's cost of 5,000 ignored posts
      {150, 300, true},   // at the bound
      {149, 300, false},  // just under it
      {295, 1300, false},  // a frame drawn for each post
      {0, 300, false},
      {0, 0, false},  // no pace to keep: nothing measured
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(KeptPaceUnderFlood(c.flooded, c.quiet), c.kept)
        << c.flooded << " render calls with the flood, " << c.quiet << " without";
  }
}

}  // namespace
