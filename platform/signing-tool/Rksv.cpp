/*
 * Computes the receipt-chain values with OpenSSL: SHA-256 digests, the AES-256-CTR turnover
 * counter, chaining values and the step from a compact JWS to the printed code. Encryption and
 * decryption both go through ctrBlock, so a counter decrypts correctly when key, Kassen-ID and
 * receipt number match. A library failure throws std::runtime_error, while malformed input gives
 * nullopt.
 */
#include "Rksv.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace sigtool {

namespace {

// Hashes a then b, so the result is SHA-256 of their concatenation; the default empty b adds
// nothing.
std::array<unsigned char, SHA256_DIGEST_LENGTH> sha256(std::string_view a, std::string_view b = {}) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned int n = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), a.data(), a.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), b.data(), b.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &n) != 1)
        throw std::runtime_error("SHA-256 is not available");
    return digest;
}

// AES-256-CTR over one block; encryption and decryption are the same operation.
std::array<unsigned char, 16> ctrBlock(const AesKey& key, std::string_view kassenId,
                                       std::string_view receiptNumber,
                                       const std::array<unsigned char, 16>& in) {
    // The 32-byte digest is passed as the IV; AES-CTR uses only its first 16 bytes as the initial
    // counter block.
    const auto digest = sha256(kassenId, receiptNumber);
    std::array<unsigned char, 16> out{};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    int n = 0, tail = 0;
    // CTR XORs a keystream into the data, so this one call both encrypts and decrypts; all 16
    // bytes are processed even when callers use fewer.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, key.data(), digest.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        throw std::runtime_error("AES-256-CTR is not available");
    return out;
}

} // namespace

std::optional<AesKey> parseAesKey(std::string_view base64Text) {
    const auto bytes = base64Decode(base64Text);
    // Only exactly 32 decoded bytes make a key; invalid base64 or any other length gives nullopt.
    if (!bytes || bytes->size() != AesKey{}.size()) return std::nullopt;
    AesKey key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

std::string newAesKey() {
    AesKey key{};
    if (RAND_priv_bytes(key.data(), static_cast<int>(key.size())) != 1)
        throw std::runtime_error("no random numbers available");
    return base64Encode(key);
}

std::string encryptTurnover(const AesKey& key, std::string_view kassenId, std::string_view receiptNumber,
                            std::int64_t counter) {
    std::array<unsigned char, 16> plain{};
    auto value = static_cast<std::uint64_t>(counter);
    // Writes the counter big-endian into bytes 0 to 7; 1000 = 0x3E8 gives plain[6] = 0x03 and
    // plain[7] = 0xE8, and a negative counter keeps its two's-complement bytes through the
    // unsigned cast.
    for (std::size_t i = kTurnoverBytes; i-- > 0; value >>= 8)
        plain[i] = static_cast<unsigned char>(value & 0xff);
    const auto cipher = ctrBlock(key, kassenId, receiptNumber, plain);
    // Only the first 8 cipher bytes are emitted, which is 12 base64 characters.
    return base64Encode(std::span(cipher.data(), kTurnoverBytes));
}

std::optional<std::int64_t> decryptTurnover(const AesKey& key, std::string_view kassenId,
                                            std::string_view receiptNumber, std::string_view encrypted) {
    const auto bytes = base64Decode(encrypted);
    // A shorter value is zero-padded to one block; only its first n decrypted bytes are read
    // below.
    if (!bytes || bytes->size() < 5 || bytes->size() > 16) return std::nullopt;
    std::array<unsigned char, 16> cipher{};
    std::copy(bytes->begin(), bytes->end(), cipher.begin());
    const auto plain = ctrBlock(key, kassenId, receiptNumber, cipher);
    const std::size_t n = bytes->size();
    // Two's complement of n bytes: bytes beyond the last eight must only extend the sign.
    const unsigned char sign = (plain[0] & 0x80) ? 0xff : 0x00;
    // Any bytes in front of the last eight must equal the sign byte; with n = 10, plain[0] and
    // plain[1] must both be 0x00 or both 0xff.
    for (std::size_t i = 0; i + 8 < n; ++i)
        if (plain[i] != sign) return std::nullopt;
    // Starting from all ones sign-extends a short negative value: five bytes ff ff ff ff 38 give
    // -200.
    std::uint64_t value = sign ? ~std::uint64_t{0} : 0;
    for (std::size_t i = n > 8 ? n - 8 : 0; i < n; ++i)
        value = (value << 8) | plain[i];
    const auto result = static_cast<std::int64_t>(value);
    // Beyond 8 bytes, the kept low eight must show the same sign; 9 bytes 00 80 00 … pass the
    // check above but read as negative, so they are refused.
    if (n > 8 && ((result < 0) != (sign != 0))) return std::nullopt;
    return result;
}

std::string chainValue(std::string_view previous) {
    const auto digest = sha256(previous);
    // 8 digest bytes become 12 base64 characters.
    return base64Encode(std::span(digest.data(), 8));
}

std::string jwsSigningInput(std::string_view code) {
    return std::string(kJwsHeaderEs256) + "." + base64UrlEncode(code);
}

std::optional<std::string> printedCodeFromJws(std::string_view jws) {
    const std::size_t dot1 = jws.find('.');
    // Exactly two dots are required: the second is searched only after a first, and a third
    // rejects the text.
    const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : jws.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos || jws.find('.', dot2 + 1) != std::string_view::npos)
        return std::nullopt;
    const auto header = base64UrlDecode(jws.substr(0, dot1));
    const auto payload = base64UrlDecode(jws.substr(dot1 + 1, dot2 - dot1 - 1));
    const auto signature = base64UrlDecode(jws.substr(dot2 + 1));
    // Each of the three parts must decode from base64url to at least one byte.
    if (!header || header->empty() || !payload || payload->empty() || !signature || signature->empty())
        return std::nullopt;
    // A zero byte is refused because the payload is used as text.
    for (const unsigned char c : *payload)
        if (c == 0) return std::nullopt;
    // The signature is re-encoded from base64url into standard base64 and joined to the payload
    // with "_".
    return std::string(payload->begin(), payload->end()) + "_" + base64Encode(*signature);
}

} // namespace sigtool
