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
  // Whether the call asked FakeFailures (so counts in CallCount and
  // FailNthCall); Release and the record-only system functions do not.
  bool fallible = false;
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
  // Also journal the Release calls made from outside the fakes, as
  // {object, label, "Release", "left=N"} (releases one fake makes of
  // another, an owner letting go, are not journaled). Off by default;
  // FakeResetAll turns it off again.
  static void RecordReleases(bool record);
  static bool RecordsReleases();
  // The labels of the journaled Release calls, in order.
  static std::vector<std::string> Releases();
  // The fallible calls only, in order: the n-th of them is the call that
  // FailNthCall(n, ...) makes fail in the same run.
  static std::vector<FakeCall> FallibleCalls();
};

// While one exists, releases are the fakes' own and are not journaled.
class FakeInternalScope {
 public:
  FakeInternalScope();
  ~FakeInternalScope();
  FakeInternalScope(const FakeInternalScope&) = delete;
  FakeInternalScope& operator=(const FakeInternalScope&) = delete;
  static bool Active();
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
  // For a method that hands out an object through an out-pointer: what the
  // call leaves there when this rule answers it. Null by default; a broken
  // driver may leave junk behind a failure. A rule with a success code
  // plays a driver that answers success without an object: the call does
  // nothing else and leaves this value (normally null).
  void* out = nullptr;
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
  // The same for a method with an out-pointer: true when a rule (or
  // FailNthCall) answers the call, with the answer in *hr and the rule's out
  // value in *out.
  static bool Answers(const std::string& name, const std::string& method, HRESULT* hr, void** out);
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
  // Keep released objects until the next FakeResetAll (which also turns
  // this off again), so that misuse of them is recorded: for tests that
  // look for a Release too many. Off by default, so that released objects
  // give their memory back at once (tests that count allocations).
  static void KeepReleased(bool keep);
  static bool KeepsReleased();
  // Calls on released objects and Releases too many, recorded while
  // released objects are kept ("Release of released backbuffer").
  static const std::vector<std::string>& Misuses();
  static void Misuse(const std::string& what);
  static void Unregister(const void* object);
};

// What every fake object is, so that released ones can be kept and freed
// later (see FakeUnknown).
class FakeObject {
 public:
  virtual ~FakeObject() = default;
};
// Keeps a released object until the next FakeResetAll.
void FakeBury(FakeObject* object);

// Records a call and returns the injected result for it.
HRESULT FakeEnter(const void* object, const std::string& name, const std::string& method,
                  const std::string& args = "");
// Records a call of a method that hands out an object through 'out'. When
// an injected rule answers it, the method returns *hr at once with the
// rule's out value in *out (true); otherwise *out is null and the method
// goes on (false).
bool FakeEnterAnswered(const void* object, const std::string& name, const std::string& method,
                       const std::string& args, HRESULT* hr, void** out);

// Resets journal, failures and misuses, frees the kept released objects
// and stops keeping them (the live ones stay: leaks must stay visible).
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
