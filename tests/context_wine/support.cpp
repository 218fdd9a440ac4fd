// The recording window and scene are shared with the fake-driven tests.
#include "../context/context_test_support.cpp"
