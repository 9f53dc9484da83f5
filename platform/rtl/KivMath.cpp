/*
 * Integer scaling and rounding that raise EMathError instead of giving a wrapped or undefined
 * result. MulDiv works on magnitudes in 64 bits and puts the sign back afterwards; Round goes
 * through Round64 and then narrows its result to 32 bits.
 */
#include "platform/rtl/KivMath.h"
#include "platform/rtl/Exceptions.h"

#include <cmath>
#include <limits>

namespace kiv {

int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        throw EMathError(QStringLiteral("MulDiv: division by zero"));
    const int64_t product = int64_t(a) * int64_t(b);
    const bool negative = (product < 0) != (c < 0);
    const uint64_t p = product < 0 ? uint64_t(0) - uint64_t(product) : uint64_t(product);
    const uint64_t d = c < 0 ? uint64_t(0) - uint64_t(int64_t(c)) : uint64_t(c);
    // Adding half the divisor before dividing magnitudes rounds halves away from zero: a=7, b=1,
    // c=2 gives p=7, d=2, q=(7+1)/2=4, and a=-7 gives -4.
    const uint64_t q = (p + d / 2) / d;
    const int64_t result = negative ? -int64_t(q) : int64_t(q);
    if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max())
        throw EMathError(QStringLiteral("MulDiv: result out of range"));
    return int32_t(result);
}

int64_t Round64(double value)
{
    if (std::isnan(value))
        throw EMathError(QStringLiteral("Round: not a number"));
    const double r = std::nearbyint(value);
    // 2^63 is exact as a double, so this rejects every value the int64_t cast could not hold
    // before the cast is reached.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0)
        throw EMathError(QStringLiteral("Round: value out of range"));
    return int64_t(r);
}

int32_t Round(double value)
{
    const int64_t r = Round64(value);
    if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max())
        throw EMathError(QStringLiteral("Round: value out of range"));
    return int32_t(r);
}

} // namespace kiv
