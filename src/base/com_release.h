#pragma once

#include <windows.h>

// Releases the one reference a field holds and empties the field, so that
// release code is safe on absent or partly built layers and may run twice.
template <typename T>
void ReleaseField(T*& field) {
  if (field != nullptr) {
    field->Release();
    field = nullptr;
  }
}

// The result of a call that hands out a new object through 'out'. A failed
// call may have left anything there (some drivers leave junk), so the field
// is emptied, never released; a call that answers success without an object
// gives nothing to use and counts as failed with E_FAIL.
template <typename T>
HRESULT CheckCreated(HRESULT hr, T*& out) {
  if (FAILED(hr)) {
    out = nullptr;
    return hr;
  }
  return out != nullptr ? hr : E_FAIL;
}
