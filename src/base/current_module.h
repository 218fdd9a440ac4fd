#pragma once

#include "base/vis_module.h"

// Which module the player is rendering. The module table's render callback
// (on the plug-in floor) sets both; the scene, the effects and the window
// read them. They live on the ground floor so that those readers, which sit
// below the plug-in floor, need no include running up to it.

enum EffectKind : int {
  EFFECT_NONE = 0,
  EFFECT_OSCILLOSCOPE = 1,
  EFFECT_RIBBON = 2,
  EFFECT_COLOR_CIRCLE = 3,
  EFFECT_CARPET = 4,
};

// The module whose render callback ran last, and its effect.
extern VisModule* g_currentModule;
extern EffectKind g_effectKind;
