/*
 * Encodes bytes as base64 with OpenSSL's block encoder, and decodes both alphabets through one
 * helper. The helper checks the text and rewrites it as padded standard base64 before OpenSSL
 * decodes it. The URL variants differ only in the characters for values 62 and 63 and in dropping
 * the padding on output.
 */
#include "Base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace sigtool {

std::string base64Encode(std::span<const unsigned char> data) {
    // Four characters for each started group of three bytes: 4 bytes give 4 * 2 = 8 characters,
    // the last two of them '='.
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                  static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

std::string base64UrlEncode(std::span<const unsigned char> data) {
    std::string out = base64Encode(data);
    // Padding is at most two '=': one byte encodes as four characters ending in '==', and two are
    // left here.
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    std::replace(out.begin(), out.end(), '+', '-');
    std::replace(out.begin(), out.end(), '/', '_');
    return out;
}

namespace {

std::optional<Bytes> decode(std::string_view text, char c62, char c63) {
    std::size_t end = text.size();
    // Strips at most two trailing '=', because the loop stops once two have been counted; a third
    // '=' stays in the body and is rejected as a character below.
    while (end > 0 && text[end - 1] == '=' && text.size() - end < 2)
        --end;
    const std::string_view body = text.substr(0, end);
    const std::size_t padding = text.size() - end;
    // A body of 4k+1 characters can't hold whole bytes, and any padding that is given must
    // complete the last group: 'Zg=' fails, while 'Zg' and 'Zg==' pass.
    if (body.size() % 4 == 1 || (padding > 0 && (body.size() + padding) % 4 != 0)) return std::nullopt;
    std::string standard;
    standard.reserve(body.size() + 3);
    for (const char c : body) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum)
            standard += c;
        else if (c == c62)
            standard += '+';
        else if (c == c63)
            standard += '/';
        else
            return std::nullopt;
    }
    const std::size_t pads = (4 - standard.size() % 4) % 4;
    standard.append(pads, '=');
    Bytes out(standard.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(standard.data()),
                                  static_cast<int>(standard.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts three bytes for every group, padding included. 'Zg' is padded to
    // 'Zg==', n is 3, and pads = 2 leaves one byte.
    out.resize(static_cast<std::size_t>(n) - pads);
    return out;
}

} // namespace

std::optional<Bytes> base64Decode(std::string_view text) {
    return decode(text, '+', '/');
}

std::optional<Bytes> base64UrlDecode(std::string_view text) {
    return decode(text, '-', '_');
}

} // namespace sigtool
