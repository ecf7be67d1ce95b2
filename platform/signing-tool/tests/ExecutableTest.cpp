// The built program as the till starts it: options, exchange files, exit codes, the card and
// simulated faults. Results are checked with OpenSSL directly, not with the tool's own code.
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>

using namespace sigtool::test;
namespace fs = std::filesystem;

namespace {

const std::string kHeader = "eyJhbGciOiJFUzI1NiJ9";
const std::string kFailedSignature = "U2ljaGVyaGVpdHNlaW5yaWNodHVuZyBhdXNnZWZhbGxlbg";

class SigningTool : public ::testing::Test {
protected:
    SigningTool() : tool(dir / "karte") { fs::create_directory(dir / "Sicherungen"); }

    fs::path exchange(const std::string& name) const { return dir / "Sicherungen" / name; }
    std::string value(const std::vector<std::string>& args, const std::string& file = "out.txt") const {
        return tool.value(args, exchange(file));
    }
    RunResult runWithFile(std::vector<std::string> args, const std::string& file = "out.txt",
                          const Environment& env = {}) const {
        args.push_back("--outfile");
        args.push_back(exchange(file).string());
        return tool.run(args, env);
    }
    std::string certificate() const { return value({"--certificate"}, "ATrustCertificate.txt"); }
    std::string sign(const std::string& code) const {
        return value({"--signjws", code}, "ATrustSignJWS.txt");
    }
    std::string encrypt(const std::string& key, long long counter, const std::string& kassenId,
                        const std::string& receipt) const {
        return value({"--aes_encrypt", "--aes_key", key, "--umsatz", std::to_string(counter), "--kassenid",
                      kassenId, "--belegnummer", receipt},
                     "ATrustUmsatzZaehlerEncoded.txt");
    }
    std::string decrypt(const std::string& key, const std::string& encrypted, const std::string& kassenId,
                        const std::string& receipt) const {
        return value({"--aes_decrypt", "--aes_key", key, "--encrypted_data", encrypted, "--kassenid",
                      kassenId, "--belegnummer", receipt},
                     "ATrustUmsatzZaehlerDecoded.txt");
    }
    RunResult qrcode(const std::string& jws, const std::string& scale = "2", const std::string& margin = "2",
                     const std::string& dpi = "24") const {
        return tool.run({"--qrcode", "--qrdata_jws", "\"" + jws + "\"", "--scalefactor", scale, "--margin",
                         margin, "--dpi", dpi, "--outfile", exchange("qrcode.bmp").string()});
    }

    TempDir dir;
    Tool tool;
};

struct Bmp {
    std::uint32_t width = 0, height = 0, pixelsPerMetreX = 0, pixelsPerMetreY = 0;
    std::uint16_t bitCount = 0;
    bool valid = false;
};

Bmp readBmp(const fs::path& path) {
    const std::string b = readText(path);
    const auto u32 = [&b](std::size_t at) {
        return static_cast<std::uint32_t>(
            static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
            static_cast<unsigned char>(b[at + 2]) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
    };
    Bmp bmp;
    if (b.size() < 62 || b[0] != 'B' || b[1] != 'M' || u32(2) != b.size()) return bmp;
    bmp.valid = true;
    bmp.width = u32(18);
    bmp.height = u32(22);
    bmp.bitCount = static_cast<std::uint16_t>(u32(28) & 0xffff);
    bmp.pixelsPerMetreX = u32(38);
    bmp.pixelsPerMetreY = u32(42);
    return bmp;
}

// Dark pixels of a 1-bit BMP, top row first; empty when the palette is not black, white.
std::vector<std::vector<bool>> darkPixels(const fs::path& path) {
    const std::string b = readText(path);
    const Bmp bmp = readBmp(path);
    const auto byte = [&b](std::size_t at) { return static_cast<unsigned char>(b[at]); };
    if (!bmp.valid || bmp.bitCount != 1 || byte(54) != 0 || byte(55) != 0 || byte(56) != 0 ||
        byte(58) != 0xff || byte(59) != 0xff || byte(60) != 0xff)
        return {};
    const std::size_t rowBytes = (bmp.width + 31) / 32 * 4;
    std::vector<std::vector<bool>> rows(bmp.height, std::vector<bool>(bmp.width));
    for (std::size_t y = 0; y < bmp.height; ++y)
        for (std::size_t x = 0; x < bmp.width; ++x)
            rows[y][x] = !(byte(62 + (bmp.height - 1 - y) * rowBytes + x / 8) & (0x80 >> (x % 8)));
    return rows;
}

// The printed code for a JWS, computed here from its parts.
std::string expectedPrintedCode(const std::string& jws) {
    const std::size_t dot1 = jws.find('.'), dot2 = jws.rfind('.');
    const auto payload = decodeBase64(jws.substr(dot1 + 1, dot2 - dot1 - 1), true);
    return std::string(payload.begin(), payload.end()) + "_" +
           encodeBase64(decodeBase64(jws.substr(dot2 + 1), true));
}

std::string code(const std::string& kassenId, const std::string& receipt, const std::string& amounts,
                 const std::string& counterField, const std::string& serial, const std::string& chain) {
    return "_R1-AT100_" + kassenId + "_" + receipt + "_2024-03-01T12:30:00_" + amounts + "_" + counterField +
           "_" + serial + "_" + chain;
}

// Writes a card file made here with OpenSSL: serial 0x1a2b, valid from `fromDays` to `toDays` from now.
void writeCard(const fs::path& folder, long fromDays, long toDays) {
    fs::create_directories(folder);
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    X509_set_version(x, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 0x1a2b);
    X509_gmtime_adj(X509_getm_notBefore(x), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(x), toDays * 86400);
    X509_set_pubkey(x, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Test"), -1, -1, 0);
    X509_set_issuer_name(x, X509_get_subject_name(x));
    X509_sign(x, key, EVP_sha256());
    FILE* f = std::fopen((folder / "karte.pem").c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_X509(f, x);
    std::fclose(f);
    X509_free(x);
    EVP_PKEY_free(key);
}

} // namespace

TEST_F(SigningTool, CardIsCreatedOnFirstUseInAPrivateFolder) {
    const fs::path nested = dir / "home" / "deeper" / "karte";
    const Tool nestedTool(nested);
    EXPECT_EQ(tool.run({"--check_card"}).exitCode, 0);
    EXPECT_EQ(nestedTool.run({"--check_card"}).exitCode, 0);
    for (const fs::path& folder : {tool.cardFolder(), nested, dir / "home", dir / "home" / "deeper"})
        EXPECT_EQ(fileMode(folder), 0700u) << folder;
    EXPECT_EQ(fileMode(tool.cardFolder() / "karte.pem"), 0600u);
    // The card stays the same card.
    const std::string serial = value({"--certserialhex"});
    EXPECT_EQ(tool.run({"--check_card"}).exitCode, 0);
    EXPECT_EQ(value({"--certserialhex"}), serial);
    EXPECT_NE(Tool(nested).value({"--certserialhex"}, exchange("n.txt")), serial);
}

TEST_F(SigningTool, CardValuesMatchItsCertificate) {
    const std::string cert = certificate();
    const CertificateFacts facts = certificateFacts(cert);
    ASSERT_TRUE(facts.parsed);
    EXPECT_TRUE(facts.selfSigned);
    EXPECT_TRUE(facts.p256);

    const std::string hex = value({"--certserialhex"}, "ATrustSeriennummerhex.txt");
    EXPECT_TRUE(std::regex_match(hex, std::regex("[1-9a-f][0-9a-f]{15}"))) << hex;
    EXPECT_EQ(hex, facts.serialHexLower);
    EXPECT_EQ(value({"--certserial"}, "ATrustSeriennummer.txt"), facts.serialDecimal);
    EXPECT_EQ(value({"--zdaid"}, "ATrustZDA.txt"), "AT100");
    EXPECT_EQ(value({"--issuer"}, "ATrustZertifizierungsstellen.txt"), cert); // self-signed: its own issuer
    const std::string validity = value({"--gueltigkeit"}, "ATrustGueltigkeit.txt");
    EXPECT_TRUE(std::regex_match(validity, std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]"))) << validity;
    EXPECT_EQ(validity, facts.notAfterDate);
    // One line each, so the whole file is the value.
    EXPECT_EQ(readText(exchange("ATrustCertificate.txt")), cert + "\n");
    EXPECT_EQ(fileMode(exchange("ATrustCertificate.txt")) & 0600, 0600u);
}

TEST_F(SigningTool, AesGenerateWritesANewPrivateKey) {
    const std::string key = value({"--aes_generate"}, "ATrustAes.txt");
    EXPECT_EQ(decodeBase64(key, false).size(), 32u);
    EXPECT_EQ(fileMode(exchange("ATrustAes.txt")), 0600u);
    EXPECT_NE(value({"--aes_generate"}, "ATrustAes.txt"), key);
}

TEST_F(SigningTool, EveryPublishedTurnoverVectorReproduces) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/turnover-vectors.json");
    const auto data = nlohmann::json::parse(in);
    const std::string key = data["base64AesKey"], kassenId = data["kassen_id"];
    EXPECT_EQ(value({"--hash_sig_voriger_beleg", kassenId}, "ATrustVorigerBeleg.txt"),
              data["chain_first_receipt"]);
    for (const auto& receipt : data["receipts"]) {
        const std::string number = receipt["belegnummer"];
        const long long counter = receipt["turnover_after_cents"];
        EXPECT_EQ(encrypt(key, counter, kassenId, number), receipt["recomputed_8"]) << number;
        EXPECT_EQ(decrypt(key, receipt["recomputed_8"], kassenId, number), std::to_string(counter)) << number;
    }
    // The counter in the clear is for the till's user only, and so is the field that hides it.
    EXPECT_EQ(fileMode(exchange("ATrustUmsatzZaehlerDecoded.txt")), 0600u);
    EXPECT_EQ(fileMode(exchange("ATrustUmsatzZaehlerEncoded.txt")), 0600u);
}

TEST_F(SigningTool, ChainOfSignedReceiptsVerifies) {
    const std::string key = value({"--aes_generate"}, "ATrustAes.txt");
    const std::string serial = value({"--certserialhex"});
    const std::string cert = certificate();
    const std::string kassenId = "KASSE-1";
    struct Step {
        std::string receipt, amounts;
        long long counter;
        bool cancellation;
    };
    const Step steps[] = {
        {"20240301-1", "0,00_0,00_0,00_0,00_0,00", 0, false},     // start receipt
        {"20240301-2", "12,50_3,20_0,00_0,00_0,00", 1570, false}, // two rates
        {"20240301-3", "-12,50_0,00_0,00_0,00_0,00", 320, true},  // cancellation
        {"20240301-4", "0,00_0,00_0,00_0,00_0,00", 320, false},   // month receipt
    };
    std::string previous;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.receipt);
        const std::string chain = value({"--hash_sig_voriger_beleg", previous.empty() ? kassenId : previous},
                                        "ATrustVorigerBeleg.txt");
        EXPECT_EQ(chain, expectedChainValue(previous.empty() ? kassenId : previous));
        std::string counterField = "U1RP";
        if (!step.cancellation) {
            counterField = encrypt(key, step.counter, kassenId, step.receipt);
            EXPECT_EQ(decryptCounter(key, kassenId, step.receipt, counterField), step.counter);
            EXPECT_EQ(decrypt(key, counterField, kassenId, step.receipt), std::to_string(step.counter));
        }
        const std::string signedCode =
            code(kassenId, step.receipt, step.amounts, counterField, serial, chain);
        const std::string jws = sign(signedCode);
        const JwsCheck check = verifyJws(jws, cert);
        ASSERT_TRUE(check.wellFormed) << jws;
        EXPECT_EQ(jws.substr(0, jws.find('.')), kHeader);
        EXPECT_EQ(check.header, R"({"alg":"ES256"})");
        EXPECT_EQ(check.payload, signedCode);
        EXPECT_EQ(check.signatureBytes, 64u);
        EXPECT_TRUE(check.signatureValid);
        EXPECT_EQ(jws.find('='), std::string::npos);
        previous = jws;
    }
    // The check above fails for a changed payload or another card's certificate.
    const std::string jws = previous;
    const std::string other = Tool(dir / "other").value({"--certificate"}, exchange("o.txt"));
    EXPECT_FALSE(verifyJws(jws, other).signatureValid);
    const std::size_t dot1 = jws.find('.'), dot2 = jws.rfind('.');
    std::string changed = jws;
    changed[dot1 + 5] = changed[dot1 + 5] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(verifyJws(changed, cert).signatureValid);
    EXPECT_NE(dot2, std::string::npos);
}

TEST_F(SigningTool, Base64UrlOfTheCode) {
    // "?" and ">" give the characters that differ between the two alphabets.
    EXPECT_EQ(value({"--base64url_encode", "_R1-AT100_K?\?>"}, "ATrustBase64Url.txt"), "X1IxLUFUMTAwX0s_Pz4");
    const std::string c = code("K1", "20240301-9", "1,00_0,00_0,00_0,00_0,00",
                               "AAAAAAAAAAA=", "1a2b3c4d5e6f7a8b", "cg8hNU5ihto=");
    EXPECT_EQ(decodeBase64(value({"--base64url_encode", c}), true),
              std::vector<unsigned char>(c.begin(), c.end()));
}

TEST_F(SigningTool, QrCodeHoldsTheCodeAndTheSignatureInBase64) {
    const std::string jws = sign(code("K1", "20240301-2", "12,50_0,00_0,00_0,00_0,00",
                                      "AAAAAAAAAAA=", value({"--certserialhex"}), "cg8hNU5ihto="));
    ASSERT_EQ(qrcode(jws, "1").exitCode, 0);
    const auto modules = darkPixels(exchange("qrcode.bmp")); // one pixel per module
    ASSERT_FALSE(modules.empty());
    const std::uint32_t side1 = static_cast<std::uint32_t>(modules.size());
    for (std::size_t i = 0; i < 2; ++i) // the margin of two modules is white
        EXPECT_TRUE(std::none_of(modules[i].begin(), modules[i].end(), [](bool d) { return d; }));
    EXPECT_TRUE(modules[2][2]) << "the finder pattern begins right after the margin";
    for (const int scale : {1, 2, 3, 4}) {
        SCOPED_TRACE(scale);
        const RunResult r = qrcode(jws, std::to_string(scale));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Bmp bmp = readBmp(exchange("qrcode.bmp"));
        ASSERT_TRUE(bmp.valid);
        EXPECT_EQ(bmp.bitCount, 1);
        EXPECT_EQ(bmp.width, side1 * static_cast<std::uint32_t>(scale));
        EXPECT_EQ(bmp.height, bmp.width);
        EXPECT_EQ(bmp.pixelsPerMetreX, 945u); // 24 dpi
        EXPECT_EQ(bmp.pixelsPerMetreY, 945u);
        const auto pixels = darkPixels(exchange("qrcode.bmp"));
        bool same = pixels.size() == bmp.height;
        for (std::size_t y = 0; same && y < pixels.size(); ++y)
            for (std::size_t x = 0; same && x < pixels.size(); ++x)
                same = pixels[y][x] == modules[y / scale][x / scale];
        EXPECT_TRUE(same) << "each module is a square of scale x scale pixels";
        // A reader needs at least two pixels per module.
        if (scale >= 2 && haveZbar()) {
            EXPECT_EQ(zbarTexts(exchange("qrcode.bmp")), std::vector<std::string>{expectedPrintedCode(jws)});
        }
    }
    // The margin is counted in modules on each side.
    ASSERT_EQ(qrcode(jws, "3", "0").exitCode, 0);
    const std::uint32_t bare = readBmp(exchange("qrcode.bmp")).width;
    ASSERT_EQ(qrcode(jws, "3", "4", "300").exitCode, 0);
    const Bmp wide = readBmp(exchange("qrcode.bmp"));
    EXPECT_EQ(wide.width, bare + 2 * 4 * 3);
    EXPECT_EQ(wide.pixelsPerMetreX, 11811u);
    EXPECT_EQ(bare, side1 * 3 - 2 * 2 * 3);
}

TEST_F(SigningTool, QrCodeOfAFailedSignatureDevice) {
    if (!haveZbar()) GTEST_SKIP() << "zbarimg is not installed";
    const std::string c = code("K1", "20240301-5", "3,00_0,00_0,00_0,00_0,00",
                               "AAAAAAAAAAA=", "1a2b3c4d5e6f7a8b", "cg8hNU5ihto=");
    const std::string b64url = value({"--base64url_encode", c});
    const std::string jws = kHeader + "." + b64url + "." + kFailedSignature;
    ASSERT_EQ(qrcode(jws).exitCode, 0);
    EXPECT_EQ(zbarTexts(exchange("qrcode.bmp")),
              std::vector<std::string>{c + "_U2ljaGVyaGVpdHNlaW5yaWNodHVuZyBhdXNnZWZhbGxlbg=="});
}

TEST_F(SigningTool, QrCodeOfACodeBeyondAscii) {
    if (!haveZbar()) GTEST_SKIP() << "zbarimg is not installed";
    // A register named with an umlaut: the code is UTF-8, signed and printed as such.
    const std::string c =
        code("Kassa-S\xc3\xbc"
             "d",
             "20240301-6", "4,50_0,00_0,00_0,00_0,00", "AAAAAAAAAAA=", "1a2b3c4d5e6f7a8b", "cg8hNU5ihto=");
    const std::string jws = sign(c);
    EXPECT_TRUE(verifyJws(jws, certificate()).signatureValid);
    ASSERT_EQ(qrcode(jws).exitCode, 0);
    EXPECT_EQ(zbarTexts(exchange("qrcode.bmp")), std::vector<std::string>{expectedPrintedCode(jws)});
}

TEST_F(SigningTool, QrCodeRefusesBadValuesAndLeavesNoPicture) {
    const std::string jws = sign("_R1-AT100_K1_1");
    const struct {
        std::string jws, scale, margin, dpi;
    } bad[] = {
        {"not a jws", "2", "2", "24"}, {jws + ".x", "2", "2", "24"}, {jws, "0", "2", "24"},
        {jws, "65", "2", "24"},        {jws, "2x", "2", "24"},       {jws, "2", "-1", "24"},
        {jws, "2", "65", "24"},        {jws, "2", "2", "0"},         {jws, "2", "2", "100001"},
    };
    for (const auto& b : bad) {
        std::ofstream(exchange("qrcode.bmp")) << "old picture";
        const RunResult r = qrcode(b.jws, b.scale, b.margin, b.dpi);
        EXPECT_EQ(r.exitCode, 3) << b.jws << " " << b.scale << " " << b.margin << " " << b.dpi;
        EXPECT_FALSE(fs::exists(exchange("qrcode.bmp")));
        EXPECT_FALSE(r.err.empty());
    }
    // Both ends of the ranges are accepted.
    EXPECT_EQ(qrcode(jws, "1", "0", "1").exitCode, 0);
    EXPECT_EQ(qrcode(jws, "64", "64", "100000").exitCode, 0);
}

TEST_F(SigningTool, BadValuesExitWithThreeAndLeaveNoStaleResult) {
    const std::string key = value({"--aes_generate"}, "ATrustAes.txt");
    const std::vector<std::vector<std::string>> bad = {
        {"--aes_encrypt", "--aes_key", "kein Schluessel", "--umsatz", "1", "--kassenid", "K", "--belegnummer",
         "1"},
        {"--aes_encrypt", "--aes_key", key, "--umsatz", "12,50", "--kassenid", "K", "--belegnummer", "1"},
        {"--aes_encrypt", "--aes_key", key, "--umsatz", "1e3", "--kassenid", "K", "--belegnummer", "1"},
        {"--aes_encrypt", "--aes_key", key, "--umsatz", "+5", "--kassenid", "K", "--belegnummer", "1"},
        {"--aes_encrypt", "--aes_key", key, "--umsatz", "99999999999999999999", "--kassenid", "K",
         "--belegnummer", "1"},
        {"--aes_decrypt", "--aes_key", key, "--encrypted_data", "4r1i", "--kassenid", "K", "--belegnummer",
         "1"},
        {"--aes_decrypt", "--aes_key", key, "--encrypted_data", "#?", "--kassenid", "K", "--belegnummer",
         "1"},
    };
    for (const auto& args : bad) {
        std::ofstream(exchange("out.txt")) << "4711\n";
        const RunResult r = runWithFile(args);
        EXPECT_EQ(r.exitCode, 3) << args[4];
        EXPECT_FALSE(fs::exists(exchange("out.txt"))) << args[4];
        EXPECT_NE(r.err.find("ATrustRegistrierkasseExe: "), std::string::npos);
    }
    // Both ends of the counter's range.
    EXPECT_EQ(decrypt(key, encrypt(key, -9223372036854775807LL - 1, "K", "1"), "K", "1"),
              "-9223372036854775808");
    EXPECT_EQ(decrypt(key, encrypt(key, 9223372036854775807LL, "K", "1"), "K", "1"), "9223372036854775807");
}

TEST_F(SigningTool, CommandLineMistakesExitWithSixtyFour) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--certserial"}, {"--signjws"}, {"--bogus"}, {"--zdaid", "extra"}}) {
        const RunResult r = tool.run(args);
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_NE(r.err.find("see --help"), std::string::npos) << r.err;
    }
    const RunResult help = tool.run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--aes_encrypt --aes_key K --umsatz N --kassenid ID --belegnummer NR"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(tool.cardFolder())) << "neither mistakes nor --help make a card";
}

TEST_F(SigningTool, UnwritableExchangeFileExitsWithFour) {
    const RunResult r = tool.run({"--zdaid", "--outfile", (dir / "missing" / "ATrustZDA.txt").string()});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("missing"), std::string::npos);
}

TEST_F(SigningTool, CheckSoftwarePasses) {
    EXPECT_EQ(tool.run({"--check_software"}).exitCode, 0);
}

TEST_F(SigningTool, CardLocationFromTheEnvironment) {
    const Environment noCard = {{"ZANQVELMORA_SIGNATURE_CARD", std::nullopt}};
    Environment env = noCard;
    env["HOME"] = (dir / "home").string();
    env["XDG_DATA_HOME"] = std::nullopt;
    EXPECT_EQ(tool.run({"--check_card"}, env).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir / "home/.local/share/zanqvelmora/signaturkarte/karte.pem"));
    env["XDG_DATA_HOME"] = (dir / "data").string();
    EXPECT_EQ(tool.run({"--check_card"}, env).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir / "data/zanqvelmora/signaturkarte/karte.pem"));
    // Nowhere to keep a card: no card.
    EXPECT_EQ(tool.run({"--check_card"}, {{"ZANQVELMORA_SIGNATURE_CARD", std::nullopt},
                                          {"HOME", std::nullopt},
                                          {"XDG_DATA_HOME", std::nullopt}})
                  .exitCode,
              2);
}

TEST_F(SigningTool, NoCardWhereNoneCanBeMade) {
    std::ofstream(dir / "blocked") << "a file where the folder should be";
    const Tool blocked(dir / "blocked" / "karte");
    EXPECT_EQ(blocked.run({"--check_card"}).exitCode, 2);
    const RunResult sign =
        blocked.run({"--signjws", "_R1-AT100_K_1", "--outfile", exchange("s.txt").string()});
    EXPECT_EQ(sign.exitCode, 2);
    EXPECT_FALSE(fs::exists(exchange("s.txt")));
}

TEST_F(SigningTool, NoCardInAFolderOthersMayEnter) {
    fs::create_directory(tool.cardFolder());
    fs::permissions(tool.cardFolder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    const RunResult r = tool.run({"--check_card"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("open to other users"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(tool.cardFolder() / "karte.pem"));
    EXPECT_EQ(fileMode(tool.cardFolder()), 0755u) << "the folder is left as it was";
}

TEST_F(SigningTool, DamagedCardIsNotUsable) {
    fs::create_directories(tool.cardFolder());
    std::ofstream(tool.cardFolder() / "karte.pem")
        << "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    EXPECT_EQ(tool.run({"--check_card"}).exitCode, 1);
    EXPECT_EQ(runWithFile({"--signjws", "_R1-AT100_K_1"}).exitCode, 1);
    EXPECT_EQ(runWithFile({"--certserialhex"}).exitCode, 1);
    EXPECT_NE(readText(tool.cardFolder() / "karte.pem").find("AAAA"), std::string::npos)
        << "a damaged card is kept";
}

TEST_F(SigningTool, ExpiredCardFailsTheCheckAndShortSerialsHaveNoLeadingZeros) {
    writeCard(tool.cardFolder(), -400, -1);
    const RunResult check = tool.run({"--check_card"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.err.find("not valid"), std::string::npos);
    EXPECT_EQ(value({"--certserialhex"}), "1a2b");
    EXPECT_EQ(value({"--certserial"}), "6699");
    writeCard(tool.cardFolder(), 1, 400); // not valid yet
    EXPECT_EQ(tool.run({"--check_card"}).exitCode, 1);
    writeCard(tool.cardFolder(), -1, 400);
    EXPECT_EQ(tool.run({"--check_card"}).exitCode, 0);
    EXPECT_TRUE(verifyJws(sign("_R1-AT100_K_1"), certificate()).signatureValid);
}

TEST_F(SigningTool, SimulatedFaultsFromTheEnvironment) {
    const auto withFault = [](const std::string& f) { return Environment{{"ZANQVELMORA_CARD_FAULTS", f}}; };
    EXPECT_EQ(tool.run({"--check_card"}, withFault("check_card=1")).exitCode, 1);
    EXPECT_EQ(tool.run({"--check_card"}, withFault("check_card=2")).exitCode, 2);
    EXPECT_EQ(tool.run({"--check_software"}, withFault("check_software=3")).exitCode, 3);
    EXPECT_EQ(tool.run({"--check_card"}, withFault("signjws=2")).exitCode, 0)
        << "a fault hits only its option";
    for (const int code : {1, 2, 7}) {
        std::ofstream(exchange("ATrustSignJWS.txt")) << "stale\n";
        const RunResult r = runWithFile({"--signjws", "_R1-AT100_K_1"}, "ATrustSignJWS.txt",
                                        withFault("signjws=" + std::to_string(code)));
        EXPECT_EQ(r.exitCode, code);
        EXPECT_FALSE(fs::exists(exchange("ATrustSignJWS.txt")));
    }
    const std::vector<std::string> decryptArgs = {"--aes_decrypt",
                                                  "--aes_key",
                                                  value({"--aes_generate"}),
                                                  "--encrypted_data",
                                                  "4r1iIdZGeAQ=",
                                                  "--kassenid",
                                                  "K",
                                                  "--belegnummer",
                                                  "1"};
    EXPECT_EQ(runWithFile(decryptArgs, "d.txt", withFault("aes_decrypt=garbage")).exitCode, 0);
    const std::string garbage = readText(exchange("d.txt"));
    EXPECT_FALSE(garbage.empty());
    EXPECT_FALSE(std::regex_search(garbage, std::regex("^-?[0-9]+\n?$")));
    EXPECT_EQ(runWithFile(decryptArgs, "d.txt", withFault("aes_decrypt=empty")).exitCode, 0);
    EXPECT_EQ(readText(exchange("d.txt")), "");
    EXPECT_EQ(runWithFile(decryptArgs, "d.txt", withFault("aes_decrypt=nofile")).exitCode, 0);
    EXPECT_FALSE(fs::exists(exchange("d.txt")));
    // A slow tool still does its work.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(value({"--zdaid"}, "z.txt"), "AT100");
    const RunResult slow = runWithFile({"--zdaid"}, "z.txt", withFault("zdaid=sleep:300"));
    EXPECT_EQ(slow.exitCode, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(firstLine(exchange("z.txt")), "AT100");
    // A setting that cannot be understood stops every call.
    const RunResult wrong = tool.run({"--check_card"}, withFault("check_card=nein"));
    EXPECT_EQ(wrong.exitCode, 64);
    EXPECT_NE(wrong.err.find("check_card=nein"), std::string::npos);
}

TEST_F(SigningTool, SimulatedFaultsFromTheCardFolder) {
    EXPECT_EQ(tool.run({"--check_card"}).exitCode, 0);
    std::ofstream(tool.cardFolder() / "faults") << "# card taken out\ncheck_card=2\nsignjws=1\n";
    EXPECT_EQ(tool.run({"--check_card"}).exitCode, 2);
    EXPECT_EQ(runWithFile({"--signjws", "_R1-AT100_K_1"}).exitCode, 1);
    // The environment wins, even when it is empty.
    EXPECT_EQ(tool.run({"--check_card"}, {{"ZANQVELMORA_CARD_FAULTS", ""}}).exitCode, 0);
    fs::remove(tool.cardFolder() / "faults");
    EXPECT_EQ(tool.run({"--check_card"}).exitCode, 0);
}
