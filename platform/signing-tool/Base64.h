// Base64 (RFC 4648): the standard alphabet with padding and the URL-safe alphabet without it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sigtool {

using Bytes = std::vector<unsigned char>;

std::string base64Encode(std::span<const unsigned char> data);    // standard alphabet, padded
std::string base64UrlEncode(std::span<const unsigned char> data); // URL alphabet, no padding
inline std::string base64UrlEncode(std::string_view text) {
    return base64UrlEncode(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

// Decoding accepts the text with or without its padding; nothing else (no blanks, no
// characters of the other alphabet). Empty on malformed input.
std::optional<Bytes> base64Decode(std::string_view text);
std::optional<Bytes> base64UrlDecode(std::string_view text);

} // namespace sigtool
