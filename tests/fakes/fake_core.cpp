/*
 * Holds the state shared by all fakes: the call journal, the injected failures, the register of
 * live objects and the released objects kept for later. A fallible call enters through FakeEnter
 * or FakeEnterAnswered, which journals it first and then asks FakeFailures for the result. Objects
 * register when created and unregister at their last release; kept ones then wait in g_released
 * until FakeResetAll deletes them. All of it is plain global data without locking, so the fakes
 * are to be used from one thread at a time.
 */
#include "fakes/fake_core.h"

#include <cstdarg>
#include <cstdio>
#include <d3d.h>
#include <ddraw.h>
#include <map>

namespace {

std::vector<FakeCall> g_calls;
std::vector<FakeFailRule> g_rules;
int g_callCount = 0;
// Zero means no call is singled out, which works because g_callCount is already 1 at the first
// call it is compared with.
int g_failAt = 0;
HRESULT g_failAtCode = S_OK;
// Keyed by address, so Describe lists labels in address order, not in order of creation.
std::map<const void*, std::string> g_live;
std::vector<std::string> g_misuses;
std::vector<FakeObject*> g_released;
bool g_keepReleased = false;
bool g_recordReleases = false;
// A depth rather than a flag, because scopes nest: a final Release opens one, and a FakeDrop
// inside Finish opens a second. When the inner one ends the depth goes from 2 to 1 and the outer
// scope still holds.
int g_internalDepth = 0;

}  // namespace

void FakeJournal::Record(const void* object, const std::string& name, const std::string& method,
                         const std::string& args) {
  // The entry's fallible flag keeps its default, false; the two FakeEnter functions set it
  // afterwards.
  g_calls.push_back({object, name, method, args});
}

// Returns the journal itself, not a copy, so references to its entries may dangle once another
// call is recorded.
const std::vector<FakeCall>& FakeJournal::Calls() {
  return g_calls;
}

void FakeJournal::Clear() {
  g_calls.clear();
}

std::vector<std::string> FakeJournal::Methods(const std::string& onlyName) {
  std::vector<std::string> out;
  for (const FakeCall& call : g_calls) {
    if (onlyName.empty() || call.name == onlyName) out.push_back(call.name + "." + call.method);
  }
  return out;
}

// Only an empty name matches anything; the method has to be equal, so an empty method is no
// wildcard here as it is in a rule.
int FakeJournal::Count(const std::string& name, const std::string& method) {
  int n = 0;
  for (const FakeCall& call : g_calls) {
    if ((name.empty() || call.name == name) && call.method == method) ++n;
  }
  return n;
}

void FakeJournal::RecordReleases(bool record) {
  g_recordReleases = record;
}

bool FakeJournal::RecordsReleases() {
  return g_recordReleases;
}

std::vector<std::string> FakeJournal::Releases() {
  std::vector<std::string> out;
  for (const FakeCall& call : g_calls) {
    if (call.method == "Release") out.push_back(call.name);
  }
  return out;
}

// Returns copies, which stay valid after the journal is cleared. Positions agree with FailNthCall
// only if journal and counter started together, as they do after FakeResetAll.
std::vector<FakeCall> FakeJournal::FallibleCalls() {
  std::vector<FakeCall> out;
  for (const FakeCall& call : g_calls) {
    if (call.fallible) out.push_back(call);
  }
  return out;
}

FakeInternalScope::FakeInternalScope() {
  ++g_internalDepth;
}

FakeInternalScope::~FakeInternalScope() {
  --g_internalDepth;
}

bool FakeInternalScope::Active() {
  return g_internalDepth > 0;
}

void FakeFailures::Add(const FakeFailRule& rule) {
  g_rules.push_back(rule);
}

// Restarting the count makes n relative to this moment: after FailNthCall(3, code) the third
// fallible call from here fails. Rules already added stay in force.
void FakeFailures::FailNthCall(int n, HRESULT code) {
  g_callCount = 0;
  g_failAt = n;
  g_failAtCode = code;
}

int FakeFailures::CallCount() {
  return g_callCount;
}

void FakeFailures::Reset() {
  g_rules.clear();
  g_callCount = 0;
  g_failAt = 0;
  g_failAtCode = S_OK;
}

// The first match wins: the call picked by FailNthCall, then the rules in the order they were
// added. Both outputs are set on every path, so callers may pass them uninitialized.
bool FakeFailures::Answers(const std::string& name, const std::string& method, HRESULT* hr,
                           void** out) {
  ++g_callCount;
  *hr = S_OK;
  *out = nullptr;
  // Equality makes this fire once, and later calls pass on to the rules. Returning here leaves the
  // rules' skip and times counters untouched.
  if (g_failAt != 0 && g_callCount == g_failAt) {
    *hr = g_failAtCode;
    return true;
  }
  // Taken by reference, because skip and times are counted down in the stored rule itself.
  for (FakeFailRule& rule : g_rules) {
    if (!rule.name.empty() && rule.name != name) continue;
    if (!rule.method.empty() && rule.method != method) continue;
    // With skip = 2 and times = 1, two matching calls pass this rule, the third is answered and
    // later ones pass again. A skipped call can still be answered by a later rule.
    if (rule.skip > 0) {
      --rule.skip;
      continue;
    }
    if (rule.times == 0) continue;
    // A negative times is never counted down, so such a rule goes on answering; one that reaches 0
    // stays in the list but is passed over.
    if (rule.times > 0) --rule.times;
    *hr = rule.code;
    *out = rule.out;
    // True even when the rule's code is a success, so the caller has to stop on the return value
    // and not on FAILED(*hr).
    return true;
  }
  return false;
}

HRESULT FakeFailures::Check(const std::string& name, const std::string& method) {
  HRESULT hr;
  void* out;
  Answers(name, method, &hr, &out);
  return hr;
}

int FakeLive::Count() {
  return static_cast<int>(g_live.size());
}

std::string FakeLive::Describe() {
  std::string out;
  for (const auto& entry : g_live) {
    if (!out.empty()) out += ", ";
    out += entry.second;
  }
  return out.empty() ? "none" : out;
}

// The pointer is only looked up, never dereferenced, so the address of a deleted object can be
// asked for too.
std::string FakeLive::LabelOf(const void* object) {
  if (object == nullptr) return "null";
  auto it = g_live.find(object);
  return it == g_live.end() ? "foreign" : it->second;
}

void FakeLive::KeepReleased(bool keep) {
  g_keepReleased = keep;
}

bool FakeLive::KeepsReleased() {
  return g_keepReleased;
}

const std::vector<std::string>& FakeLive::Misuses() {
  return g_misuses;
}

void FakeLive::Misuse(const std::string& what) {
  g_misuses.push_back(what);
}

// Takes ownership: FakeResetAll deletes the object through FakeObject's virtual destructor.
void FakeBury(FakeObject* object) {
  g_released.push_back(object);
}

void FakeLive::Register(const void* object, const std::string& name) {
  g_live[object] = name;
}

void FakeLive::Unregister(const void* object) {
  g_live.erase(object);
}

HRESULT FakeEnter(const void* object, const std::string& name, const std::string& method,
                  const std::string& args) {
  FakeJournal::Record(object, name, method, args);
  // Marks the entry just recorded, so nothing may be journaled between these two lines. Recording
  // before the check keeps failed calls in the journal as well.
  g_calls.back().fallible = true;
  return FakeFailures::Check(name, method);
}

bool FakeEnterAnswered(const void* object, const std::string& name, const std::string& method,
                       const std::string& args, HRESULT* hr, void** out) {
  FakeJournal::Record(object, name, method, args);
  g_calls.back().fallible = true;
  return FakeFailures::Answers(name, method, hr, out);
}

void FakeResetAll() {
  FakeJournal::Clear();
  FakeFailures::Reset();
  g_misuses.clear();
  g_keepReleased = false;
  g_recordReleases = false;
  std::vector<FakeObject*> released;
  // The list is emptied before the deletes, so the loop walks a local vector that a destructor
  // cannot change by burying another object.
  released.swap(g_released);
  for (FakeObject* object : released) delete object;
}

std::string FakeHex(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

std::string FakeFormat(const char* format, ...) {
  // Longer text is cut to 511 characters, since vsnprintf always terminates within the buffer.
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string FakeGuidName(const GUID* guid) {
  if (guid == nullptr) return "null";
  // DirectDrawCreate takes (GUID*)1 and (GUID*)2 as requests, not GUIDs.
  if (reinterpret_cast<UINT_PTR>(guid) < 0x10000) {
    // Such a value is printed as a number and must not reach the comparison below, which
    // dereferences the pointer. The value 1 gives "(GUID*)1".
    return FakeFormat("(GUID*)%u", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(guid)));
  }
  static const struct {
    const GUID* guid;
    const char* name;
  } kNames[] = {
      {&IID_IUnknown, "IID_IUnknown"},
      {&IID_IDirectDraw, "IID_IDirectDraw"},
      {&IID_IDirectDraw2, "IID_IDirectDraw2"},
      {&IID_IDirectDraw4, "IID_IDirectDraw4"},
      {&IID_IDirectDrawSurface, "IID_IDirectDrawSurface"},
      {&IID_IDirectDrawSurface2, "IID_IDirectDrawSurface2"},
      {&IID_IDirectDrawSurface3, "IID_IDirectDrawSurface3"},
      {&IID_IDirectDrawPalette, "IID_IDirectDrawPalette"},
      {&IID_IDirect3D, "IID_IDirect3D"},
      {&IID_IDirect3D2, "IID_IDirect3D2"},
      {&IID_IDirect3DDevice, "IID_IDirect3DDevice"},
      {&IID_IDirect3DDevice2, "IID_IDirect3DDevice2"},
      {&IID_IDirect3DViewport2, "IID_IDirect3DViewport2"},
      {&IID_IDirect3DMaterial2, "IID_IDirect3DMaterial2"},
      {&IID_IDirect3DRGBDevice, "IID_IDirect3DRGBDevice"},
      {&IID_IDirect3DHALDevice, "IID_IDirect3DHALDevice"},
      {&IID_IDirect3DMMXDevice, "IID_IDirect3DMMXDevice"},
      {&IID_IDirect3DRampDevice, "IID_IDirect3DRampDevice"},
  };
  for (const auto& entry : kNames) {
    // Compares contents, not addresses, so a caller's own copy of a GUID is recognised too.
    if (IsEqualGUID(*guid, *entry.guid)) return entry.name;
  }
  return FakeFormat("{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid->Data1, guid->Data2,
                    guid->Data3, guid->Data4[0], guid->Data4[1], guid->Data4[2], guid->Data4[3],
                    guid->Data4[4], guid->Data4[5], guid->Data4[6], guid->Data4[7]);
}
