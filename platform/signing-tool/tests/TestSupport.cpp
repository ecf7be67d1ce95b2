/*
 * Helpers that check the signing tool from outside it: temporary folders, runs of the built
 * program as a child process with its output captured, and OpenSSL-only versions of base64, the
 * chain hash, AES-256-CTR counter encryption, ES256 JWS verification and certificate inspection.
 * Tool::run puts its card folder into the environment and passes the run to runProgram, and
 * Tool::value adds an output file to that and reads it back with firstLine. decodeBase64 throws on
 * bad text; parseCertificate and verifyJws catch that and return empty or partly filled results,
 * while decryptCounter and encryptCounterBytes let it through.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace sigtool::test {

// mkdtemp replaces the XXXXXX in place in the string's buffer and creates the folder with
// owner-only access, so the pattern holds the final path afterwards.
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "signing-tool-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Gives the owner full rights on the root and on every subfolder first, so remove_all can
    // enter and empty folders that a test made read-only or unsearchable.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto& entry : fs::recursive_directory_iterator(m_path, ec))
        if (entry.is_directory(ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    // Removal errors are collected in ec and ignored.
    fs::remove_all(m_path, ec);
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const Environment& env) {
    // Both pipes are made before the fork so the child inherits the write ends and the parent
    // keeps the read ends.
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // Child: stdout and stderr go to the pipes, the environment is changed, then exec; if exec
    // fails, exit code 127 reports it to the parent.
    if (pid == 0) {
        ::dup2(outPipe[1], STDOUT_FILENO);
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        // A value sets or overwrites the variable; an empty optional removes it, so a test can
        // hide a variable the parent has set.
        for (const auto& [name, value] : env) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // argv[0] is the program string itself, followed by the arguments and the null terminator
        // execvp requires.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    RunResult result;
    // Both pipes are polled together so a child filling the stderr pipe cannot stall while the
    // parent waits on stdout.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe has its fd set to -1, which poll skips and this check skips as well.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            // read returning 0 is end of file and a negative value an error; either one closes
            // that pipe and lowers the count of open pipes.
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Waits only after both pipes are drained, so the child is not left blocked on a full pipe.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string readText(const fs::path& path) {
    // Binary mode keeps the bytes as written, line endings included.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string firstLine(const fs::path& path) {
    const std::string text = readText(path);
    // With no newline find returns npos and substr keeps the whole text.
    return text.substr(0, text.find('\n'));
}

unsigned fileMode(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path.string());
    // Keeps the permission bits plus setuid, setgid and sticky, dropping the file-type bits.
    return st.st_mode & 07777;
}

RunResult Tool::run(const std::vector<std::string>& arguments, const Environment& extra) const {
    // Every run points the tool at this object's card folder and removes the fault-simulation
    // variable, so a setting from the parent environment cannot leak in.
    Environment env = {{"ZANQVELMORA_SIGNATURE_CARD", m_cardFolder.string()},
                       {"ZANQVELMORA_CARD_FAULTS", std::nullopt}};
    // Later assignment lets the caller's values replace either default.
    for (const auto& [name, value] : extra)
        env[name] = value;
    return runProgram(SIGNING_TOOL_PATH, arguments, env);
}

std::string Tool::value(const std::vector<std::string>& arguments, const fs::path& outfile) const {
    std::vector<std::string> all = arguments;
    all.push_back("--outfile");
    all.push_back(outfile.string());
    const RunResult r = run(all);
    // EXPECT rather than ASSERT, so the test keeps running and the stderr text shows in the
    // failure.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Returns an empty string on failure instead of reading a file that may not exist.
    return r.exitCode == 0 ? firstLine(outfile) : std::string();
}

std::vector<unsigned char> decodeBase64(const std::string& text, bool url) {
    std::string standard = text;
    // URL text is mapped to the standard alphabet so one OpenSSL call decodes both.
    if (url) {
        std::replace(standard.begin(), standard.end(), '-', '+');
        std::replace(standard.begin(), standard.end(), '_', '/');
    }
    // EVP_DecodeBlock needs whole groups of four, so padding is added back; e.g. "+/+/ABA" becomes
    // "+/+/ABA=".
    while (standard.size() % 4 != 0)
        standard += '=';
    // Counts the trailing '=' signs, because EVP_DecodeBlock returns 3 bytes per group including
    // those padding stands for; the example gives 6, less 1 pad, 5 bytes.
    const std::size_t pads = standard.size() - standard.find_last_not_of('=') - 1;
    std::vector<unsigned char> out(standard.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(standard.data()),
                                  static_cast<int>(standard.size()));
    // URL text may not hold standard-alphabet characters or padding, checked on the original text
    // since the mapping above hides them.
    if (n < 0 || (url && text.find_first_of("+/=") != std::string::npos))
        throw std::runtime_error("not base64: " + text);
    out.resize(static_cast<std::size_t>(n) - pads);
    return out;
}

std::string encodeBase64(const std::vector<unsigned char>& data) {
    // 4 characters per started 3-byte group plus one for the NUL EVP_EncodeBlock writes; 5 bytes
    // need 9, and the resize leaves the 8 characters.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                  static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::vector<unsigned char> sha256(const std::string& text) {
    std::vector<unsigned char> digest(32);
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &n, EVP_sha256(), nullptr);
    return digest;
}

std::string expectedChainValue(const std::string& previous) {
    const auto digest = sha256(previous);
    // 8 bytes of digest become 12 base64 characters including one '='.
    return encodeBase64(std::vector<unsigned char>(digest.begin(), digest.begin() + 8));
}

namespace {

// One block of AES-256-CTR with the receipt's IV; encrypting and decrypting are the same.
std::array<unsigned char, 16> ctrBlock(const std::string& base64Key, const std::string& kassenId,
                                       const std::string& receipt, const std::vector<unsigned char>& data) {
    // Key and IV are derived before the checks; the IV is SHA-256 of register id and receipt
    // number, of which AES-CTR uses the first 16 bytes.
    const auto key = decodeBase64(base64Key, false);
    const auto iv = sha256(kassenId + receipt);
    // One AES block holds at most 16 bytes, and an empty input has no counter to encrypt.
    if (key.size() != 32 || data.empty() || data.size() > 16) throw std::runtime_error("bad key or counter");
    std::array<unsigned char, 16> in{}, out{};
    // The data is zero-padded to a full block; callers keep only as many output bytes as they
    // gave, since in CTR each byte is XORed with the keystream independently.
    std::copy(data.begin(), data.end(), in.begin());
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    int n = 0;
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, key.data(), iv.data());
    EVP_EncryptUpdate(ctx.get(), out.data(), &n, in.data(), 16);
    return out;
}

} // namespace

long long decryptCounter(const std::string& base64Key, const std::string& kassenId,
                         const std::string& receipt, const std::string& encrypted) {
    const auto cipher = decodeBase64(encrypted, false);
    if (cipher.size() > 8) throw std::runtime_error("more than 8 bytes");
    const auto out = ctrBlock(base64Key, kassenId, receipt, cipher);
    // Sign-extends from the first decrypted byte, then shifts each byte in; 0xff ff ff ff fe
    // starts from all ones and ends as -2.
    unsigned long long value = (out[0] & 0x80) ? ~0ULL : 0ULL;
    for (std::size_t i = 0; i < cipher.size(); ++i)
        value = (value << 8) | out[i];
    return static_cast<long long>(value);
}

std::string encryptCounterBytes(const std::string& base64Key, const std::string& kassenId,
                                const std::string& receipt, const std::vector<unsigned char>& plain) {
    const auto out = ctrBlock(base64Key, kassenId, receipt, plain);
    // Keeps only the first plain.size() encrypted bytes, so the ciphertext has the plain text's
    // length.
    return encodeBase64(
        std::vector<unsigned char>(out.begin(), out.begin() + static_cast<long>(plain.size())));
}

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// Returns an empty pointer both for text that is not base64 and for bytes that are not a DER
// certificate.
X509Ptr parseCertificate(const std::string& base64) {
    std::vector<unsigned char> der;
    try {
        der = decodeBase64(base64, false);
    } catch (...) {
        return X509Ptr(nullptr, X509_free);
    }
    const unsigned char* p = der.data();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
}

} // namespace

JwsCheck verifyJws(const std::string& jws, const std::string& certificateBase64) {
    JwsCheck check;
    // Splits at the first and last dot; a text with one dot or none is not well-formed.
    const std::size_t dot1 = jws.find('.'), dot2 = jws.rfind('.');
    if (dot1 == std::string::npos || dot1 == dot2) return check;
    std::vector<unsigned char> header, payload, signature;
    try {
        header = decodeBase64(jws.substr(0, dot1), true);
        payload = decodeBase64(jws.substr(dot1 + 1, dot2 - dot1 - 1), true);
        signature = decodeBase64(jws.substr(dot2 + 1), true);
    } catch (...) {
        return check;
    }
    // Set once all three parts decode, before the signature is checked, so a test can tell a bad
    // format from a bad signature.
    check.wellFormed = true;
    check.header.assign(header.begin(), header.end());
    check.payload.assign(payload.begin(), payload.end());
    check.signatureBytes = signature.size();
    const X509Ptr certificate = parseCertificate(certificateBase64);
    // ES256 signatures are r and s of 32 bytes each; other lengths are left unverified.
    if (!certificate || signature.size() != 64) return check;
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
    // OpenSSL verifies DER signatures, so r and s are packed into an ECDSA_SIG and encoded before
    // verification.
    ECDSA_SIG_set0(sig.get(), BN_bin2bn(signature.data(), 32, nullptr),
                   BN_bin2bn(signature.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int derSize = i2d_ECDSA_SIG(sig.get(), &der);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The signing input is header and payload with the dot between them, everything before the
    // last dot.
    const std::string input = jws.substr(0, dot2);
    check.signatureValid =
        EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr,
                             X509_get0_pubkey(certificate.get())) == 1 &&
        EVP_DigestVerify(ctx.get(), der, static_cast<std::size_t>(derSize),
                         reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    OPENSSL_free(der);
    return check;
}

CertificateFacts certificateFacts(const std::string& certificateBase64) {
    CertificateFacts facts;
    const X509Ptr certificate = parseCertificate(certificateBase64);
    if (!certificate) return facts;
    facts.parsed = true;
    // The serial goes through a BIGNUM to get both hex and decimal text.
    BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate.get()), nullptr);
    char* hex = BN_bn2hex(serial);
    char* dec = BN_bn2dec(serial);
    facts.serialHexLower = hex;
    std::transform(facts.serialHexLower.begin(), facts.serialHexLower.end(), facts.serialHexLower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // BN_bn2hex is upper case and can start with a zero; after lowering and trimming, "0A1B"
    // becomes "a1b".
    facts.serialHexLower.erase(0, facts.serialHexLower.find_first_not_of('0'));
    facts.serialDecimal = dec;
    OPENSSL_free(hex);
    OPENSSL_free(dec);
    BN_free(serial);
    std::tm tm{};
    char date[16] = {};
    // The expiry is formatted as a calendar date only, so the time of day is not compared.
    ASN1_TIME_to_tm(X509_get0_notAfter(certificate.get()), &tm);
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    facts.notAfterDate = date;
    EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    // Self-signed requires both issuer equal to subject and a signature that verifies with the
    // certificate's own key.
    facts.selfSigned = X509_NAME_cmp(X509_get_issuer_name(certificate.get()),
                                     X509_get_subject_name(certificate.get())) == 0 &&
                       X509_verify(certificate.get(), key) == 1;
    char group[32] = {};
    // The key's group must be named prime256v1, the P-256 curve.
    facts.p256 = EVP_PKEY_get_utf8_string_param(key, "group", group, sizeof group, nullptr) == 1 &&
                 std::string(group) == "prime256v1";
    return facts;
}

bool haveZbar() {
    // If zbarimg is not installed, exec fails in the child and the exit code 127 makes this false.
    return runProgram("zbarimg", {"--version"}).exitCode == 0;
}

std::vector<std::string> zbarTexts(const fs::path& picture) {
    // Exit code is ignored; --raw prints each decoded text on its own line without a type prefix.
    const RunResult r = runProgram("zbarimg", {"--quiet", "--raw", picture.string()});
    std::vector<std::string> texts;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) texts.push_back(line);
    return texts;
}

} // namespace sigtool::test
