#pragma once

struct D3DContext;

// Every context that exists now, by address. A context's constructor lists
// it and its destructor takes it off, so a pointer that arrives in a window
// message (which any window of any process can send) is used only when it
// names a context this library made and has not yet freed.
//
// The list has room for far more contexts than the plug-in makes (one per
// start-up); a context made while it is full is not listed, and no window
// takes it.
void RegisterContext(D3DContext* context);
void UnregisterContext(D3DContext* context);
// Looks only at the address: the candidate is never read.
bool IsRegisteredContext(const void* candidate);
