#pragma once

// The hostile window messages the soak sends the plug-in window: a seeded
// generator, what is left out and why, and the next message.

#include <windows.h>

#include <cstdint>

// A small, seeded generator: every run sends the same messages.
class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed != 0 ? seed : 0x9e3779b9u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint32_t Below(uint32_t bound) { return Next() % bound; }

 private:
  uint32_t state_;
};

struct HostileMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// What the hostile senders must leave out, because it ends the plug-in as
// designed (close, destroy, Escape, Exit) or starts a modal loop that only
// a person ends (the system commands that open a menu or move and size by
// mouse): those are not attacks but ordinary use, tried elsewhere.
// WM_ENTERMENULOOP and WM_EXITMENULOOP stay in: they are notifications and
// start no loop.
bool IsExcludedMessage(const HostileMessage& m);

// The next random message for the plug-in window: each of its own
// messages (kPluginMessages) and any other private id with junk parameters (junk pointers, small
// numbers, and 'knownPointer', a pointer the window once handed out), menu
// commands with random ids, system commands, size types, and the system
// notifications that carry no pointer. 'withDialogs' lets the menu commands
// that open a dialog through; 'ownThread' (a sender on the window's own
// thread) leaves out the detach that names 'knownPointer'.
HostileMessage NextHostileMessage(Random& random, LPARAM knownPointer, bool withDialogs,
                                  bool ownThread);
