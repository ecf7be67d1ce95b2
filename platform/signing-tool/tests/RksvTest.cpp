// The receipt-chain algorithms against the published test vectors and at the edges of their input.
#include "Rksv.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace sigtool;
using namespace sigtool::test;

namespace {

// Reads and parses the vector file again on each call; if the file is missing the stream is empty
// and the parse throws, which fails the test.
nlohmann::json vectors() {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/turnover-vectors.json");
    return nlohmann::json::parse(in);
}

} // namespace

TEST(TurnoverVectors, EveryReceiptEncryptsAndDecrypts) {
    const auto data = vectors();
    const auto key = parseAesKey(data["base64AesKey"].get<std::string>());
    ASSERT_TRUE(key);
    const std::string kassenId = data["kassen_id"];
    // Pins the count so a truncated or edited vector file fails here instead of silently checking
    // fewer receipts.
    ASSERT_EQ(data["receipts"].size(), 81u);
    for (const auto& receipt : data["receipts"]) {
        const std::string number = receipt["belegnummer"];
        const std::int64_t counter = receipt["turnover_after_cents"];
        // Adds the receipt number to every failure message inside this loop iteration.
        SCOPED_TRACE(number);
        EXPECT_EQ(encryptTurnover(*key, kassenId, number, counter), receipt["recomputed_8"]);
        EXPECT_EQ(decryptTurnover(*key, kassenId, number, receipt["recomputed_8"].get<std::string>()),
                  counter);
        // Registers that keep 5 bytes of the counter decrypt the same way.
        EXPECT_EQ(decryptTurnover(*key, kassenId, number, receipt["recomputed_5"].get<std::string>()),
                  counter);
        // Receipts with a counter field of their own carry exactly this text.
        const std::string field = receipt["field10_open_8byte"];
        // Fields equal to either of these two texts are not compared; every other field must match
        // the 8-byte recomputation exactly.
        if (field != "U1RP" && field != "VFJB") {
            EXPECT_EQ(field, receipt["recomputed_8"]);
        }
    }
}

// The chain value of the first receipt is computed over the register id itself, as there is no
// earlier receipt to hash.
TEST(TurnoverVectors, StartReceiptChainsFromTheKassenId) {
    const auto data = vectors();
    EXPECT_EQ(chainValue(data["kassen_id"].get<std::string>()), data["chain_first_receipt"]);
}

// Covers zero, small negatives, both 32-bit bounds and both 64-bit bounds, and cross-checks each
// result with the OpenSSL decryption in TestSupport, which sign-extends from the first decrypted
// byte.
TEST(Turnover, RoundTripAtTheEdgesOfTheRange) {
    const AesKey key = *parseAesKey(newAesKey());
    for (const std::int64_t counter :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-1250}, std::int64_t{2147483647},
          std::int64_t{-2147483648LL}, std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::min()}) {
        const std::string encrypted = encryptTurnover(key, "KASSE-1", "20240101-7", counter);
        // Every counter, negative or not, is written as 8 bytes of two's complement, so the base64
        // always decodes to 8 bytes.
        EXPECT_EQ(decodeBase64(encrypted, false).size(), 8u);
        EXPECT_EQ(decryptTurnover(key, "KASSE-1", "20240101-7", encrypted), counter) << counter;
        // Decrypted independently with OpenSSL.
        EXPECT_EQ(decryptCounter(base64Encode(key), "KASSE-1", "20240101-7", encrypted), counter);
    }
}

// The IV is SHA-256 of the register id followed by the receipt number, so changing either one
// changes the ciphertext of the same counter.
TEST(Turnover, TheIvDependsOnRegisterAndReceipt) {
    const AesKey key = *parseAesKey(newAesKey());
    const std::string a = encryptTurnover(key, "KASSE-1", "20240101-7", 1000);
    EXPECT_NE(a, encryptTurnover(key, "KASSE-1", "20240101-8", 1000));
    EXPECT_NE(a, encryptTurnover(key, "KASSE-2", "20240101-7", 1000));
    // With the wrong receipt number the keystream differs, so the result is either another number
    // or no value, and both compare unequal to 1000.
    EXPECT_NE(decryptTurnover(key, "KASSE-1", "20240101-8", a), 1000);
}

TEST(Turnover, DecryptRefusesWhatIsNoCounter) {
    const AesKey key = *parseAesKey(newAesKey());
    // Cases: empty, too short, too long, an embedded space, a trailing non-base64 character and a
    // URL-alphabet character.
    for (const std::string bad : {"", "AAAAAA==" /* 4 bytes */, "AAAAAAAAAAAAAAAAAAAAAAA=" /* 17 bytes */,
                                  "4r1iIdZGe AQ=", "4r1iIdZGeAQ=?", "4r1i-dZGeAQ="})
        EXPECT_FALSE(decryptTurnover(key, "K", "1", bad)) << bad;
}

// Shows the accepted range: 5 to 16 plain bytes, taken as 0xff ff ff ff fe giving -2 and 0x00 00
// 00 04 e2 giving 1250, while a 16-byte value is kept only if its upper 8 bytes just sign-extend
// the lower 8.
TEST(Turnover, DecryptTakesFiveToSixteenBytesOfTwosComplement) {
    const std::string keyText = newAesKey();
    const AesKey key = *parseAesKey(keyText);
    using B = std::vector<unsigned char>;
    const struct {
        B plain;
        std::optional<std::int64_t> value;
    } cases[] = {
        {B{0xff, 0xff, 0xff, 0xff, 0xfe}, -2},
        {B{0x00, 0x00, 0x00, 0x04, 0xe2}, 1250},
        {B(16, 0xff), -1},
        {[] {
             B b(16, 0);
             b[15] = 7;
             return b;
         }(),
         7},
        {[] {
             // Byte 7 sits in the upper half of the 16 bytes, so the value is 2 to the 64 and out
             // of range.
             B b(16, 0);
             b[7] = 1;
             return b;
         }(),
         std::nullopt}, // needs more than 64 bits
        {[] {
             B b(16, 0);
             b[8] = 0x80;
             return b;
         }(),
         std::nullopt}, // positive, but bit 63 set
        {[] {
             // All-ones upper half marks a negative number, but byte 8 starting with 0x7f makes
             // the lower half positive, so it does not fit in 64 bits.
             B b(16, 0xff);
             b[8] = 0x7f;
             return b;
         }(),
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Encrypts the raw bytes with OpenSSL directly, so decryptTurnover is given lengths and
        // values beyond those encryptTurnover writes.
        const std::string encrypted = encryptCounterBytes(keyText, "K", "1", c.plain);
        EXPECT_EQ(decryptTurnover(key, "K", "1", encrypted), c.value) << encrypted;
    }
}

// A key must be standard base64 that decodes to exactly 32 bytes; padding may be left off, but a
// shorter key or the URL alphabet is refused.
TEST(AesKey, OnlyBase64Of32BytesIsAKey) {
    EXPECT_TRUE(parseAesKey("WQVbbhae9eIa/Sm63Cy1p6SMv5zcV4rGmYcr53m2/uZ="));
    EXPECT_TRUE(parseAesKey("WQMuihbw6eAd/Xl82Fr4q7YOl0zmN7oYvRen94o8/cK"));   // padding left off
    EXPECT_FALSE(parseAesKey("WQIfhmec3sSw/Ia04Pt7n9EBz0rwJ9lSoYeg57n2"));     // 30 bytes
    EXPECT_FALSE(parseAesKey("WQEkcswu4vIg_So38Vz2w5QRi2jpC6eWlNkk31f7_sL=")); // URL alphabet
    EXPECT_FALSE(parseAesKey(""));
    const std::string fresh = newAesKey();
    EXPECT_EQ(decodeBase64(fresh, false).size(), 32u);
    // Two fresh keys differing shows each call draws new random bytes.
    EXPECT_NE(fresh, newAesKey());
}

TEST(Base64, BothAlphabets) {
    const std::vector<unsigned char> bytes = {0xfb, 0xff, 0xbf, 0x00, 0x10};
    EXPECT_EQ(base64Encode(bytes), "+/+/ABA=");
    EXPECT_EQ(base64UrlEncode(std::span(bytes.data(), bytes.size())), "-_-_ABA");
    EXPECT_EQ(base64Decode("+/+/ABA="), bytes);
    EXPECT_EQ(base64Decode("+/+/ABA"), bytes);
    EXPECT_EQ(base64UrlDecode("-_-_ABA"), bytes);
    // Each decoder refuses the other alphabet, so the two are not interchangeable.
    EXPECT_FALSE(base64Decode("-_-_ABA="));
    EXPECT_FALSE(base64UrlDecode("+/+/ABA"));
    // Five characters are one more than a full group of four, which no byte count encodes.
    EXPECT_FALSE(base64Decode("ABCDE"));  // one character too many
    EXPECT_FALSE(base64Decode("AB=C"));   // padding inside
    EXPECT_FALSE(base64Decode("ABC===")); // too much padding
    EXPECT_EQ(base64Decode(""), std::vector<unsigned char>());
}

// The chain value is the first 8 bytes of SHA-256 over the whole JWS text, checked against the
// OpenSSL computation in TestSupport.
TEST(Chain, HashOverTheWholeText) {
    const std::string jws = "eyJhbGciOiJFUzI1NiJ9.X1IxLUFUMTAwXzE.c2ln";
    EXPECT_EQ(chainValue(jws), expectedChainValue(jws));
    EXPECT_EQ(decodeBase64(chainValue(jws), false).size(), 8u);
    EXPECT_NE(chainValue(jws), chainValue(jws + "x"));
}

TEST(PrintedCode, SignedCodeUnderscoreAndStandardBase64Signature) {
    const std::string code =
        "_R1-AT100_KASSE-1_20240101-1_2024-01-01T10:00:00_0,00_0,00_0,00_0,00_0,00_AAAA_1a2b_cg8=";
    std::vector<unsigned char> signature(64);
    for (std::size_t i = 0; i < signature.size(); ++i)
        signature[i] = static_cast<unsigned char>(0xf0 + i); // bytes that give "+" and "/" in base64
    const std::string jws = jwsSigningInput(code) + "." + base64UrlEncode(std::span(signature.data(), 64));
    // The printed code is the decoded payload, an underscore and the signature moved from the URL
    // alphabet to padded standard base64.
    EXPECT_EQ(printedCodeFromJws(jws), code + "_" + encodeBase64(signature));

    // The JWS of a failed signature device prints the words of the failure in base64.
    const std::string failed =
        "eyJhbGciOiJFUzI1NiJ9." + base64UrlEncode(code) + ".U2ljaGVyaGVpdHNlaW5yaWNodHVuZyBhdXNnZWZhbGxlbg";
    // A third part that is not a 64-byte signature is still carried over, re-encoded in the
    // standard alphabet with padding added.
    EXPECT_EQ(printedCodeFromJws(failed), code + "_U2ljaGVyaGVpdHNlaW5yaWNodHVuZyBhdXNnZWZhbGxlbg==");
}

TEST(PrintedCode, RefusesWhatIsNoCompactJws) {
    const std::string payload = base64UrlEncode(std::string_view("_R1-AT100_K"));
    // Refused: no dots, two or four parts, an empty payload or signature, a standard-alphabet
    // character in the signature, and a payload that decodes to NUL bytes.
    for (const std::string& bad :
         {std::string(""), std::string("abc"), "eyJhbGciOiJFUzI1NiJ9." + payload,
          "eyJhbGciOiJFUzI1NiJ9." + payload + ".c2ln.c2ln", std::string("eyJhbGciOiJFUzI1NiJ9..c2ln"),
          "eyJhbGciOiJFUzI1NiJ9." + payload + ".", "eyJhbGciOiJFUzI1NiJ9." + payload + ".c2l+",
          std::string("eyJhbGciOiJFUzI1NiJ9.AAA.c2ln") /* payload with a NUL byte */})
        EXPECT_FALSE(printedCodeFromJws(bad)) << bad;
}
