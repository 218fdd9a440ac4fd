#pragma once

// The base of every fake COM object: a reference count that deletes the
// object at zero, and registration in FakeLive while the object exists, so
// that a test can see what a consumer forgot to release.

#include <windows.h>

#include <string>

#include "fakes/fake_core.h"

template <class Interface>
class FakeUnknown : public Interface {
 public:
  FakeUnknown(const FakeUnknown&) = delete;
  FakeUnknown& operator=(const FakeUnknown&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // References currently held on this object (by anyone).
  ULONG Refs() const { return refs_; }
  const std::string& Label() const { return label_; }

 protected:
  explicit FakeUnknown(std::string label) : label_(std::move(label)) {
    FakeLive::Register(this, label_);
  }
  virtual ~FakeUnknown() { FakeLive::Unregister(this); }

  // Records a call of this object and returns the injected result.
  HRESULT Enter(const char* method, const std::string& args = "") {
    return FakeEnter(this, label_, method, args);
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
};

// Declares a method outside the model: journaled, then E_NOTIMPL.
#define FAKE_UNMODELLED(method, ...)                       \
  HRESULT STDMETHODCALLTYPE method(__VA_ARGS__) override { \
    return this->Unmodelled(#method);                      \
  }

// Releases *p if it is set and clears it.
template <class T>
void FakeRelease(T*& p) {
  if (p != nullptr) {
    p->Release();
    p = nullptr;
  }
}

// Holds a new reference to 'value' in 'field', releasing the old one.
template <class T>
void FakeHold(T*& field, T* value) {
  if (value != nullptr) value->AddRef();
  FakeRelease(field);
  field = value;
}
