#pragma once

// The common machinery of the fake DirectX objects: one ordered journal of
// calls, a count of live fake objects, and failure injection by call.

#include <windows.h>

#include <string>
#include <vector>

struct FakeCall {
  const void* object;  // the fake object that was called
  std::string name;    // its label, e.g. "primary" or "device"
  std::string method;  // e.g. "Flip"
  std::string args;    // the arguments that matter, as text
};

// One journal for all fakes, in call order.
class FakeJournal {
 public:
  static void Record(const void* object, const std::string& name, const std::string& method,
                     const std::string& args);
  static const std::vector<FakeCall>& Calls();
  static void Clear();
  // "name.method" of every call, in order, optionally only those of one name.
  static std::vector<std::string> Methods(const std::string& onlyName = "");
  static int Count(const std::string& name, const std::string& method);
};

// Failure injection. A rule makes matching calls fail with a code; an empty
// name or method matches any. 'skip' calls pass before the rule applies;
// 'times' is how many calls then fail (-1: every one).
struct FakeFailRule {
  std::string name;
  std::string method;
  HRESULT code;
  int skip = 0;
  int times = 1;
};

class FakeFailures {
 public:
  static void Add(const FakeFailRule& rule);
  // Fault sweep: the n-th fallible call (1-based) from now fails with code.
  static void FailNthCall(int n, HRESULT code);
  // Number of fallible calls since the last Reset.
  static int CallCount();
  static void Reset();
  // Called by every fallible fake method after recording; returns the
  // injected failure or S_OK.
  static HRESULT Check(const std::string& name, const std::string& method);
};

// Live fake objects (COM objects and anything else a fake allocates).
class FakeLive {
 public:
  static int Count();
  // The labels of the objects still alive, for failure messages.
  static std::string Describe();
  // The label of a live fake ("null" for nullptr, "foreign" for anything
  // that is not a live fake), for journal arguments.
  static std::string LabelOf(const void* object);
  static void Register(const void* object, const std::string& name);
  static void Unregister(const void* object);
};

// Records a call and returns the injected result for it.
HRESULT FakeEnter(const void* object, const std::string& name, const std::string& method,
                  const std::string& args = "");

// Resets journal, failures (not the live count: leaks must stay visible).
void FakeResetAll();

std::string FakeHex(unsigned long value);

// printf-style formatting into a std::string, for journal arguments.
std::string FakeFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The name of a DirectX interface or device GUID ("IID_IDirectDraw2"), or
// the GUID as text ("{6c14db80-...}"); "null" for a null pointer.
std::string FakeGuidName(const GUID* guid);
inline std::string FakeIidName(REFIID iid) {
  return FakeGuidName(&iid);
}
