// The cash-register algorithms of the Austrian receipt chain: the encrypted turnover counter,
// the chaining value and the JWS forms of a signed receipt code.
#pragma once

#include "Base64.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sigtool {

// base64url of {"alg":"ES256"}, the protected header of every receipt signature.
inline constexpr std::string_view kJwsHeaderEs256 = "eyJhbGciOiJFUzI1NiJ9";
// The encrypted counter carries 8 bytes; decryption also takes the 5 to 16 bytes a register may use.
inline constexpr std::size_t kTurnoverBytes = 8;

using AesKey = std::array<unsigned char, 32>;

// The key as the register keeps it: base64 of 32 bytes. Empty when the text is no such key.
std::optional<AesKey> parseAesKey(std::string_view base64Text);
std::string newAesKey(); // 32 random bytes, base64

// AES-256 in ICM (CTR) mode; the counter block is the first 16 bytes of
// SHA-256(Kassen-ID ‖ receipt number), the plain text the counter as big-endian two's complement.
std::string encryptTurnover(const AesKey& key, std::string_view kassenId, std::string_view receiptNumber,
                            std::int64_t counter);
// Empty when the value is not base64 of 5 to 16 bytes or its value does not fit 64 bits.
std::optional<std::int64_t> decryptTurnover(const AesKey& key, std::string_view kassenId,
                                            std::string_view receiptNumber, std::string_view encrypted);

// base64 of the first 8 bytes of SHA-256 over the text: the previous receipt's compact JWS,
// or the Kassen-ID for a start receipt.
std::string chainValue(std::string_view previous);

// The signing input of a JWS for `code`: base64url(header) "." base64url(code).
std::string jwsSigningInput(std::string_view code);

// What the printed code holds for a compact JWS: the signed code, "_" and the signature
// value in standard base64. Empty when the text is not a compact JWS with a text payload.
std::optional<std::string> printedCodeFromJws(std::string_view jws);

} // namespace sigtool
