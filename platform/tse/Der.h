// Just enough DER (ITU-T X.690) to write TSE log messages: tag-length-value with definite lengths,
// non-negative INTEGERs and fixed object identifiers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zvtse::der {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t Integer = 0x02;
inline constexpr std::uint8_t OctetString = 0x04;
inline constexpr std::uint8_t ObjectIdentifier = 0x06;
inline constexpr std::uint8_t Sequence = 0x30;
// [n] IMPLICIT of a primitive type: context-specific class, primitive form.
constexpr std::uint8_t contextPrimitive(int n) {
    return static_cast<std::uint8_t>(0x80 | n);
}

void appendTlv(Bytes& out, std::uint8_t tag, const std::uint8_t* value, std::size_t size);
void appendTlv(Bytes& out, std::uint8_t tag, std::string_view text);
// A non-negative INTEGER in its shortest two's-complement form (a leading 0 when the top bit is set).
void appendUnsigned(Bytes& out, std::uint8_t tag, std::uint64_t value);

} // namespace zvtse::der
