#pragma once
// Integer scaling and rounding with the device context's rules.
#include <cstdint>

namespace kiv {

// a * b / c with a 64-bit intermediate, rounded to nearest with halves away
// from zero. A zero divisor raises EMathError; a result outside 32 bits too.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Rounds to the nearest integer, halves to even. Raises EMathError for NaN
// and for values outside the 32-bit range.
int32_t Round(double value);
// As Round, with the 64-bit range.
int64_t Round64(double value);

} // namespace kiv
