#pragma once

// The base of every fake COM object: a reference count, and registration
// in FakeLive while the count is above zero, so that a test can see what a
// consumer forgot to release.
//
// At zero the object lets go of what it holds (Finish), leaves FakeLive and
// is deleted. With FakeLive::KeepReleased(true) its memory stays instead
// until the next FakeResetAll, so that a Release too many or a call on a
// released object is recorded (FakeLive::Misuses()) rather than touching
// freed memory.

#include <windows.h>

#include <string>

#include "fakes/fake_core.h"

template <class Interface>
class FakeUnknown : public Interface, public FakeObject {
 public:
  FakeUnknown(const FakeUnknown&) = delete;
  FakeUnknown& operator=(const FakeUnknown&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override {
    if (released_) {
      FakeLive::Misuse("AddRef of released " + label_);
      return 0;
    }
    return ++refs_;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    if (released_) {
      FakeLive::Misuse("Release of released " + label_);
      return 0;
    }
    ULONG left = --refs_;
    if (FakeJournal::RecordsReleases() && !FakeInternalScope::Active()) {
      FakeJournal::Record(this, label_, "Release", "left=" + std::to_string(left));
    }
    if (left == 0) {
      released_ = true;
      FakeLive::Unregister(this);
      FakeInternalScope internal;
      Finish();
      if (FakeLive::KeepsReleased()) {
        FakeBury(this);
      } else {
        delete this;
      }
    }
    return left;
  }

  // References currently held on this object (by anyone).
  ULONG Refs() const { return refs_; }
  const std::string& Label() const { return label_; }

 protected:
  explicit FakeUnknown(std::string label) : label_(std::move(label)) {
    FakeLive::Register(this, label_);
  }
  ~FakeUnknown() override {
    if (!released_) FakeLive::Unregister(this);
  }
  // Lets go of what the object holds, when its last reference goes.
  virtual void Finish() {}

  // Records a call of this object and returns the injected result; a call
  // on a released object is a misuse and answers E_UNEXPECTED.
  HRESULT Enter(const char* method, const std::string& args = "") {
    if (released_) {
      FakeLive::Misuse("call of released " + label_ + "." + method);
      FakeJournal::Record(this, label_, method, args);
      return E_UNEXPECTED;
    }
    return FakeEnter(this, label_, method, args);
  }

  // Enter for a method that hands out an object through 'out': true when
  // the call is answered here (an injected rule, or a call on a released
  // object), with the result in *hr and what the rule leaves in *out (see
  // FakeFailRule::out); otherwise *out is null and the method goes on.
  template <typename T>
  bool Answered(const char* method, const std::string& args, T** out, HRESULT* hr) {
    void* left = nullptr;
    bool answered = true;
    if (released_) {
      FakeLive::Misuse("call of released " + label_ + "." + method);
      FakeJournal::Record(this, label_, method, args);
      *hr = E_UNEXPECTED;
    } else {
      answered = FakeEnterAnswered(this, label_, method, args, hr, &left);
    }
    if (out != nullptr) *out = static_cast<T*>(left);
    return answered;
  }

  // Journals a method the model does not implement and refuses it.
  HRESULT Unmodelled(const char* method) {
    HRESULT hr = Enter(method, "unmodelled");
    return FAILED(hr) ? hr : E_NOTIMPL;
  }

  // The usual QueryInterface answer for an object with exactly one
  // interface: itself for IUnknown and for iid, nothing otherwise.
  HRESULT AnswerSelf(REFIID asked, REFIID own, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    HRESULT hr = Enter("QueryInterface", FakeIidName(asked));
    if (FAILED(hr)) return hr;
    if (!IsEqualGUID(asked, IID_IUnknown) && !IsEqualGUID(asked, own)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<Interface*>(this);
    return S_OK;
  }

 private:
  std::string label_;
  ULONG refs_ = 1;
  bool released_ = false;
};

// Declares a method outside the model: journaled, then E_NOTIMPL.
#define FAKE_UNMODELLED(method, ...)                       \
  HRESULT STDMETHODCALLTYPE method(__VA_ARGS__) override { \
    return this->Unmodelled(#method);                      \
  }

// Releases *p if it is set and clears it (for tests: the release is the
// test's own, journaled when releases are recorded).
template <class T>
void FakeRelease(T*& p) {
  if (p != nullptr) {
    p->Release();
    p = nullptr;
  }
}

// The same for a reference one fake holds on another (not journaled).
template <class T>
void FakeDrop(T*& p) {
  FakeInternalScope internal;
  FakeRelease(p);
}

// Holds a new reference to 'value' in 'field', dropping the old one.
template <class T>
void FakeHold(T*& field, T* value) {
  if (value != nullptr) value->AddRef();
  FakeDrop(field);
  field = value;
}
