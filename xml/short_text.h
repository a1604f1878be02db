#pragma once
// Comparing and copying the short texts that names and values mostly are, inline: a call to memcmp
// or memcpy for a few bytes costs more than the bytes, and the passes over a pool make millions.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessivar {

namespace shorttext {

inline std::uint64_t load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline std::uint32_t load4(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace shorttext

// Byte for byte equal; up to 16 bytes by two overlapping loads from each side, never past either.
inline bool sameText(std::string_view a, std::string_view b) {
    using namespace shorttext;
    const std::size_t n = a.size();
    if (n != b.size()) {
        return false;
    }
    const char* x = a.data();
    const char* y = b.data();
    if (n >= 8) {
        if (n > 16) {
            return std::memcmp(x, y, n) == 0;
        }
        return ((load8(x) ^ load8(y)) | (load8(x + n - 8) ^ load8(y + n - 8))) == 0;
    }
    if (n >= 4) {
        return ((load4(x) ^ load4(y)) | (load4(x + n - 4) ^ load4(y + n - 4))) == 0;
    }
    if (n == 0) {
        return true;
    }
    return x[0] == y[0] && x[n / 2] == y[n / 2] && x[n - 1] == y[n - 1];
}

// Copies s to out, which has room for it; the same overlapping moves for a short text.
inline void copyText(char* out, std::string_view s) {
    using namespace shorttext;
    const std::size_t n = s.size();
    const char* p = s.data();
    if (n >= 8) {
        if (n > 16) {
            std::memcpy(out, p, n);
            return;
        }
        const std::uint64_t head = load8(p);
        const std::uint64_t tail = load8(p + n - 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + n - 8, &tail, 8);
        return;
    }
    if (n >= 4) {
        const std::uint32_t head = load4(p);
        const std::uint32_t tail = load4(p + n - 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + n - 4, &tail, 4);
        return;
    }
    if (n != 0) {
        out[0] = p[0];
        out[n / 2] = p[n / 2];
        out[n - 1] = p[n - 1];
    }
}

}  // namespace tessivar
