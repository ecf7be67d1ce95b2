/*
 * Appends DER tag-length-value encodings to a byte vector: definite lengths in short or long form,
 * raw or text values, and non-negative integers in minimal big-endian two's-complement form.
 */
#include "Der.h"

namespace zvtse::der {

namespace {
// Short form for sizes below 128; otherwise 0x80 plus the count of big-endian length bytes, so 300
// (0x012C) gives 82 01 2C.
void appendLength(Bytes& out, std::size_t size) {
    if (size < 0x80) {
        out.push_back(static_cast<std::uint8_t>(size));
        return;
    }
    std::uint8_t digits[sizeof(std::size_t)];
    int n = 0;
    for (std::size_t s = size; s != 0; s >>= 8)
        digits[n++] = static_cast<std::uint8_t>(s & 0xff);
    out.push_back(static_cast<std::uint8_t>(0x80 | n));
    while (n > 0)
        out.push_back(digits[--n]);
}
} // namespace

void appendTlv(Bytes& out, std::uint8_t tag, const std::uint8_t* value, std::size_t size) {
    out.push_back(tag);
    appendLength(out, size);
    out.insert(out.end(), value, value + size);
}

void appendTlv(Bytes& out, std::uint8_t tag, std::string_view text) {
    appendTlv(out, tag, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Digits are collected least significant first, then reversed; nine bytes hold eight value bytes
// plus a sign pad. 128 gives 00 80, and 0 gives a single 00.
void appendUnsigned(Bytes& out, std::uint8_t tag, std::uint64_t value) {
    std::uint8_t digits[9];
    int n = 0;
    do {
        digits[n++] = static_cast<std::uint8_t>(value & 0xff);
        value >>= 8;
    } while (value != 0);
    if (digits[n - 1] & 0x80) digits[n++] = 0;
    std::uint8_t big[9];
    for (int i = 0; i < n; ++i)
        big[i] = digits[n - 1 - i];
    appendTlv(out, tag, big, static_cast<std::size_t>(n));
}

} // namespace zvtse::der
