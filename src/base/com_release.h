#pragma once

// Releases the one reference a field holds and empties the field, so that
// release code is safe on absent or partly built layers and may run twice.
template <typename T>
void ReleaseField(T*& field) {
  if (field != nullptr) {
    field->Release();
    field = nullptr;
  }
}
