// Overflow-checked 16- and 32-bit integer arithmetic with the language's errors (6 overflow, 11 division
// by zero) and its conversion from doubles (banker's rounding, as CInt and CLng).
#pragma once
#include <cmath>
#include <cstdint>

#include "rt/Error.h"

namespace rt {

namespace detail {
[[noreturn]] inline void Overflow() {
    Raise(errOverflow);
}
template <class T>
T Narrow(int64_t v) {
    if (v < INT64_C(-1) * (INT64_C(1) << (sizeof(T) * 8 - 1)) || v > (INT64_C(1) << (sizeof(T) * 8 - 1)) - 1)
        Overflow();
    return static_cast<T>(v);
}
}  // namespace detail

// Round half to even, as the language rounds numbers to integers.
inline double BankersRound(double v) {
    double r = std::floor(v);
    double diff = v - r;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return r;
}

inline int16_t ToInt16(int64_t v) {
    return detail::Narrow<int16_t>(v);
}
inline int32_t ToInt32(int64_t v) {
    return detail::Narrow<int32_t>(v);
}
// CInt/CLng of a double: banker's rounding, 6 when out of range or not a number.
inline int16_t ToInt16(double v) {
    double r = BankersRound(v);
    if (!(r >= -32768.0 && r <= 32767.0)) detail::Overflow();
    return static_cast<int16_t>(r);
}
inline int32_t ToInt32(double v) {
    double r = BankersRound(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) detail::Overflow();
    return static_cast<int32_t>(r);
}
inline uint8_t ToByte(int64_t v) {
    if (v < 0 || v > 255) detail::Overflow();
    return static_cast<uint8_t>(v);
}
inline uint8_t ToByte(double v) {
    double r = BankersRound(v);
    if (!(r >= 0.0 && r <= 255.0)) detail::Overflow();
    return static_cast<uint8_t>(r);
}

inline int16_t Add16(int16_t a, int16_t b) {
    return ToInt16(int64_t{a} + b);
}
inline int16_t Mul16(int16_t a, int16_t b) {
    return ToInt16(int64_t{a} * b);
}
inline int32_t Add32(int32_t a, int32_t b) {
    return ToInt32(int64_t{a} + b);
}
inline int32_t Sub32(int32_t a, int32_t b) {
    return ToInt32(int64_t{a} - b);
}
inline int32_t Mul32(int32_t a, int32_t b) {
    return ToInt32(int64_t{a} * b);
}

}  // namespace rt
