// The command line as the till writes it, and the mistakes the tool refuses.
#include "CommandLine.h"
#include "Faults.h"
#include "ToolError.h"

#include <gtest/gtest.h>

#include <map>

using namespace sigtool;
using Args = std::vector<std::string>;

TEST(CommandLine, TheTillsCalls) {
    const struct {
        Args args;
        Action action;
        std::string argument;
        bool writesFile;
    } cases[] = {
        {{"--check_software"}, Action::CheckSoftware, "", false},
        {{"--check_card"}, Action::CheckCard, "", false},
        {{"--certserial", "--outfile", "/s/ATrustSeriennummer.txt"}, Action::CertSerial, "", true},
        {{"--certserialhex", "--outfile", "/s/f"}, Action::CertSerialHex, "", true},
        {{"--aes_generate", "--outfile", "/s/f"}, Action::AesGenerate, "", true},
        {{"--zdaid", "--outfile", "/s/f"}, Action::ZdaId, "", true},
        {{"--issuer", "--outfile", "/s/f"}, Action::Issuer, "", true},
        {{"--certificate", "--outfile", "/s/f"}, Action::Certificate, "", true},
        {{"--gueltigkeit", "--outfile", "/s/f"}, Action::Validity, "", true},
        {{"--hash_sig_voriger_beleg", "KASSE-1", "--outfile", "/s/f"}, Action::ChainValue, "KASSE-1", true},
        {{"--signjws", "_R1-AT100_K_1", "--outfile", "/s/f"}, Action::SignJws, "_R1-AT100_K_1", true},
        {{"--base64url_encode", "_R1-AT100_K_1", "--outfile", "/s/f"},
         Action::Base64UrlEncode,
         "_R1-AT100_K_1",
         true},
        // A value that looks like an option is still the value.
        {{"--signjws", "--outfile", "--outfile", "/s/f"}, Action::SignJws, "--outfile", true},
        {{"--help"}, Action::Help, "", false},
    };
    for (const auto& c : cases) {
        const Request r = parseCommandLine(c.args);
        EXPECT_EQ(r.action, c.action) << c.args[0];
        EXPECT_EQ(r.argument, c.argument) << c.args[0];
        EXPECT_EQ(r.outfile.empty(), !c.writesFile) << c.args[0];
    }
}

TEST(CommandLine, ValuesOfTheTillsCalls) {
    const struct {
        Args args;
        Action action;
        std::map<std::string, std::string> values;
        std::string outfile;
    } cases[] = {
        {{"--aes_encrypt", "--aes_key", "K=", "--umsatz", "-1250", "--kassenid", "K1", "--belegnummer",
          "20240101-15", "--outfile", "/s/ATrustUmsatzZaehlerEncoded.txt"},
         Action::AesEncrypt,
         {{"aes_key", "K="}, {"umsatz", "-1250"}, {"kassenid", "K1"}, {"belegnummer", "20240101-15"}},
         "/s/ATrustUmsatzZaehlerEncoded.txt"},
        // The caller's parameter text has two blanks in two places; split at every blank, they give
        // empty arguments, one of them right where the JWS is expected. The JWS keeps its quotes.
        {{"--qrcode", "--qrdata_jws", "", "\"a.b.c\"", "--scalefactor", "2", "--margin", "2", "", "--dpi",
          "24", "--outfile", "/s/qrcode.bmp"},
         Action::QrCode,
         {{"qrdata_jws", "a.b.c"}, {"scalefactor", "2"}, {"margin", "2"}, {"dpi", "24"}},
         "/s/qrcode.bmp"},
        {{"--qrcode", "--qrdata_jws", "a.b.c", "--outfile", "/s/q"},
         Action::QrCode,
         {{"qrdata_jws", "a.b.c"}},
         "/s/q"},
    };
    for (const auto& c : cases) {
        const Request r = parseCommandLine(c.args);
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(r.values, c.values);
        EXPECT_EQ(r.outfile, c.outfile);
    }
}

TEST(CommandLine, MistakesAreUsageErrors) {
    const Args bad[] = {
        {},
        {""},
        {"check_card"},
        {"--unknown"},
        {"--check_card", "--check_software"},
        {"--certserial"},                       // no exchange file
        {"--certserial", "--outfile"},          // no file name
        {"--certserial", "--outfile", ""},      // empty file name
        {"--check_card", "--outfile", "/s/f"},  // the checks write nothing
        {"--signjws"},                          // no code
        {"--signjws", "", "--outfile", "/s/f"}, // empty code: the file name becomes the code
        {"--zdaid", "--outfile", "/s/a", "--outfile", "/s/b"},
        {"--zdaid", "--umsatz", "5", "--outfile", "/s/f"}, // value of another action
        {"--aes_encrypt", "--aes_key", "K", "--umsatz", "1", "--kassenid", "K1", "--outfile", "/s/f"},
        {"--aes_decrypt", "--aes_key", "K", "--umsatz", "1", "--kassenid", "K1", "--belegnummer", "1",
         "--outfile", "/s/f"},
        {"--qrcode", "--scalefactor", "2", "--outfile", "/s/q"},
        {"--signjws", "_R1", "stray", "--outfile", "/s/f"},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        try {
            parseCommandLine(args);
            ADD_FAILURE() << "accepted: " << joined;
        } catch (const ToolError& e) {
            EXPECT_EQ(e.exitCode(), exitcode::usage) << joined;
        }
    }
}

TEST(Faults, Settings) {
    const FaultSettings f = parseFaults("check_card=2, signjws=1\n# a comment=3\naes_decrypt=garbage "
                                        "aes_encrypt=empty\tcertificate=nofile zdaid=sleep:250 issuer=255");
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f.at(Action::CheckCard).kind, Fault::Kind::ExitCode);
    EXPECT_EQ(f.at(Action::CheckCard).value, 2);
    EXPECT_EQ(f.at(Action::SignJws).value, 1);
    EXPECT_EQ(f.at(Action::AesDecrypt).kind, Fault::Kind::Garbage);
    EXPECT_EQ(f.at(Action::AesEncrypt).kind, Fault::Kind::Empty);
    EXPECT_EQ(f.at(Action::Certificate).kind, Fault::Kind::NoFile);
    EXPECT_EQ(f.at(Action::ZdaId).kind, Fault::Kind::Sleep);
    EXPECT_EQ(f.at(Action::ZdaId).value, 250);
    EXPECT_EQ(f.at(Action::Issuer).value, 255);
    EXPECT_TRUE(parseFaults("").empty());
    EXPECT_TRUE(parseFaults("  # nothing\n").empty());
}

TEST(Faults, UnknownSettingsAreRefused) {
    for (const char* bad :
         {"check_card", "check_card=", "check_card=0", "check_card=256", "check_card=-1", "nocard=2",
          "help=1", "--check_card=2", "signjws=sleep:", "signjws=sleep:600001", "signjws=broken"}) {
        try {
            parseFaults(bad);
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const ToolError& e) {
            EXPECT_EQ(e.exitCode(), exitcode::usage) << bad;
        }
    }
}
