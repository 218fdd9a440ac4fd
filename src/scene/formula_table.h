#pragma once

// The x87 control word in force on this thread: its precision and rounding
// fields decide the bits of every product and sum the effects compute.
unsigned short X87ControlWord();

// What one of the effects' formulas gives for each integer 0..255 (a sample
// value, or the ribbon's pair index), so that a frame looks its values up
// instead of computing one per vertex. A formula's bits depend on the x87
// control word (a host or a Direct3D runtime may set single precision, or
// another rounding direction, on the thread that renders; rounding downwards
// even turns 12.5 - 12.5 into -0), so the table keeps the control word it
// was filled under and is filled again, by the same formula, when a frame
// finds another one: every value is the one the formula gives under the
// control word of that frame.
class FormulaTable {
 public:
  using Formula = float (*)(int n);

  explicit constexpr FormulaTable(Formula formula) : formula_(formula) {}

  // The 256 values for the control word in force now.
  const float* Current();

 private:
  Formula formula_;
  bool filled_ = false;
  unsigned short controlWord_ = 0;
  float values_[256] = {};
};
