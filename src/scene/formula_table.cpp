#include "scene/formula_table.h"

unsigned short X87ControlWord() {
  unsigned short word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

const float* FormulaTable::Current() {
  const unsigned short word = X87ControlWord();
  if (!filled_ || word != controlWord_) {
    for (int n = 0; n < 256; ++n) {
      // Read back through volatile, so that the compiler cannot evaluate
      // the formula while compiling, in its own precision instead of the
      // control word's.
      volatile int argument = n;
      values_[n] = formula_(argument);
    }
    controlWord_ = word;
    filled_ = true;
  }
  return values_;
}
