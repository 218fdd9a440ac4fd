#include "d3dcontext/context_registry.h"

#include <windows.h>

#include "d3dcontext/context.h"

namespace {

constexpr int CONTEXT_SLOTS = 64;

// Slots are claimed and freed with interlocked exchanges, so a context made
// on one thread and looked up on another needs no lock.
void* volatile g_contexts[CONTEXT_SLOTS] = {};

}  // namespace

D3DContext::D3DContext() {
  RegisterContext(this);
}

D3DContext::~D3DContext() {
  UnregisterContext(this);
}

void RegisterContext(D3DContext* context) {
  if (context == nullptr || IsRegisteredContext(context)) return;
  for (void* volatile& slot : g_contexts) {
    if (InterlockedCompareExchangePointer(&slot, context, nullptr) == nullptr) return;
  }
}

void UnregisterContext(D3DContext* context) {
  if (context == nullptr) return;
  for (void* volatile& slot : g_contexts) {
    InterlockedCompareExchangePointer(&slot, nullptr, context);
  }
}

bool IsRegisteredContext(const void* candidate) {
  if (candidate == nullptr) return false;
  for (void* volatile const& slot : g_contexts) {
    if (slot == candidate) return true;
  }
  return false;
}
