// Fixtures for the signing-tool tests: a temporary folder, runs of the built program with its
// own card folder, and checks done with OpenSSL directly (not with the tool's own code).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sigtool::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Runs the built program with `env` added to (or, with an empty optional, removed from) the
// environment.
using Environment = std::map<std::string, std::optional<std::string>>;
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const Environment& env = {});

std::string readText(const std::filesystem::path& path);  // throws when missing
std::string firstLine(const std::filesystem::path& path); // without the line break
unsigned fileMode(const std::filesystem::path& path);     // permission bits

// The signing tool with a card in its own folder and no simulated faults unless given.
class Tool {
public:
    explicit Tool(std::filesystem::path cardFolder) : m_cardFolder(std::move(cardFolder)) {}
    RunResult run(const std::vector<std::string>& arguments, const Environment& extra = {}) const;
    // Runs an action that writes `outfile`; returns its first line, failing the test on a non-zero exit.
    std::string value(const std::vector<std::string>& arguments, const std::filesystem::path& outfile) const;
    const std::filesystem::path& cardFolder() const { return m_cardFolder; }

private:
    std::filesystem::path m_cardFolder;
};

// Independent checks with OpenSSL.
std::vector<unsigned char> decodeBase64(const std::string& text, bool url); // throws on bad input
std::string encodeBase64(const std::vector<unsigned char>& data);
std::vector<unsigned char> sha256(const std::string& text);
// base64 of the first 8 bytes of SHA-256.
std::string expectedChainValue(const std::string& previous);
// The counter decrypted with AES-256-CTR and the receipt's IV.
long long decryptCounter(const std::string& base64Key, const std::string& kassenId,
                         const std::string& receipt, const std::string& encrypted);

// Plain counter bytes (5 to 16) encrypted with AES-256-CTR and the receipt's IV, as base64.
std::string encryptCounterBytes(const std::string& base64Key, const std::string& kassenId,
                                const std::string& receipt, const std::vector<unsigned char>& plain);

struct JwsCheck {
    bool wellFormed = false;
    std::string header, payload; // decoded
    std::size_t signatureBytes = 0;
    bool signatureValid = false;
};
// Verifies an ES256 compact JWS with the public key of a certificate given as base64 DER.
JwsCheck verifyJws(const std::string& jws, const std::string& certificateBase64);

struct CertificateFacts {
    bool parsed = false;
    std::string serialHexLower, serialDecimal, notAfterDate; // date "YYYY-MM-DD"
    bool selfSigned = false, p256 = false;
};
CertificateFacts certificateFacts(const std::string& certificateBase64);

// The texts zbarimg reads from a picture (empty when it finds no code or is not installed).
std::vector<std::string> zbarTexts(const std::filesystem::path& picture);
bool haveZbar();

} // namespace sigtool::test
