/*
 * Carries out one run: runTool parses the command line, answers --help, reads simulated faults,
 * and otherwise hands the request to perform. perform dispatches on the action and writes the
 * result into the exchange file through writeFileAtomically. Keys and turnover values get mode
 * 0600; other results get the mode the umask allows. Errors end as an exit code plus a message on
 * err. A run whose action fails by exception or nonzero code removes the exchange file, as do the
 * exit-code and no-file faults.
 */
#include "Tool.h"

#include "Card.h"
#include "CommandLine.h"
#include "Faults.h"
#include "Files.h"
#include "QrBitmap.h"
#include "Rksv.h"
#include "ToolError.h"

#include <openssl/evp.h>

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <thread>

namespace fs = std::filesystem;

namespace sigtool {

namespace {

constexpr mode_t kPrivateMode = 0600;

// The umask can only be read by setting it, so it is set to 0 and restored at once; umask 022
// gives 0644.
mode_t ordinaryMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void writeResult(const Request& request, const std::string& text, mode_t mode) {
    // Every text result is a single line ending in "\n"; the QR bitmap bypasses this and is
    // written raw.
    writeFileAtomically(request.outfile, text + "\n", mode);
}

ToolError badValue(const std::string& message) {
    return ToolError(exitcode::badValue, message);
}

const std::string& nonEmpty(const std::string& value, const std::string& what) {
    if (value.empty()) throw badValue(what + " is empty");
    return value;
}

// Accepts an optional minus and digits filling the whole text, such as "-150"; "+150", " 150" and
// "1.50" are refused.
std::int64_t parseCounter(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw badValue("--umsatz \"" + text + "\" is not a whole number of cents");
    return value;
}

// An absent option gives the fallback, while a present but empty or out-of-range one fails;
// "--margin 0" passes, "--scalefactor 0" does not.
int parseInt(const Request& request, const std::string& name, int low, int high, int fallback) {
    const auto text = request.optionalValue(name);
    if (!text) return fallback;
    int value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (text->empty() || ec != std::errc() || end != text->data() + text->size() || value < low ||
        value > high)
        throw badValue("--" + name + " \"" + *text + "\" must be a whole number from " + std::to_string(low) +
                       " to " + std::to_string(high));
    return value;
}

AesKey aesKey(const Request& request) {
    const auto key = parseAesKey(request.value("aes_key"));
    if (!key) throw badValue("--aes_key is not an AES-256 key in base64");
    return *key;
}

// Each algorithm is fetched only to test that it is present, and all three are freed before the
// outcome is judged.
void checkSoftware() {
    EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr);
    EVP_PKEY_CTX* ec = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    const bool complete = sha256 && aes && ec;
    EVP_MD_free(sha256);
    EVP_CIPHER_free(aes);
    EVP_PKEY_CTX_free(ec);
    if (!complete)
        throw ToolError(exitcode::softwareMissing, "OpenSSL lacks SHA-256, AES-256-CTR or EC keys");
}

// Returns 0 for a usable card, 1 when the card is unavailable or its certificate is not valid now,
// and 2 for any other ToolError; other exceptions reach runTool.
int checkCard(const fs::path& folder, std::ostream& err) {
    try {
        const SignatureCard card = SignatureCard::openOrCreate(folder);
        if (!card.validAt(std::time(nullptr))) {
            err << "ATrustRegistrierkasseExe: the signature card's certificate is not valid today (valid "
                   "until "
                << card.validUntil() << ")\n";
            return 1;
        }
        return 0;
    } catch (const ToolError& e) {
        err << "ATrustRegistrierkasseExe: " << e.what() << "\n";
        return e.exitCode() == exitcode::cardUnavailable ? 1 : 2;
    }
}

int perform(const Request& request, const fs::path& folder, std::ostream& err) {
    // The card is opened lazily, only in the branches that call card(); actions such as
    // AesGenerate or ZdaId never touch the card folder.
    const auto card = [&folder] { return SignatureCard::openOrCreate(folder); };
    switch (request.action) {
    case Action::Help:
        return 0;
    case Action::CheckSoftware:
        checkSoftware();
        return 0;
    case Action::CheckCard:
        return checkCard(folder, err);
    case Action::CertSerial:
        writeResult(request, card().serialDecimal(), ordinaryMode());
        return 0;
    case Action::CertSerialHex:
        writeResult(request, card().serialHex(), ordinaryMode());
        return 0;
    case Action::AesGenerate:
        writeResult(request, newAesKey(), kPrivateMode);
        return 0;
    case Action::ZdaId:
        writeResult(request, std::string(kZdaId), ordinaryMode());
        return 0;
    case Action::Issuer: // the card's certificate is self-signed: it is its own issuer
    case Action::Certificate:
        writeResult(request, base64Encode(card().certificateDer()), ordinaryMode());
        return 0;
    case Action::Validity:
        writeResult(request, card().validUntil(), ordinaryMode());
        return 0;
    case Action::AesEncrypt: {
        const AesKey key = aesKey(request);
        // The key and counter are checked before the Kassen-ID and receipt number, so a bad key is
        // reported first.
        const std::int64_t counter = parseCounter(request.value("umsatz"));
        writeResult(request,
                    encryptTurnover(key, nonEmpty(request.value("kassenid"), "--kassenid"),
                                    nonEmpty(request.value("belegnummer"), "--belegnummer"), counter),
                    kPrivateMode);
        return 0;
    }
    case Action::AesDecrypt: {
        const AesKey key = aesKey(request);
        const auto counter = decryptTurnover(key, nonEmpty(request.value("kassenid"), "--kassenid"),
                                             nonEmpty(request.value("belegnummer"), "--belegnummer"),
                                             request.value("encrypted_data"));
        // One message covers both bad base64 and a value that does not fit 64 bits, since
        // decryptTurnover returns nullopt for either.
        if (!counter) throw badValue("--encrypted_data is not an encrypted turnover counter");
        writeResult(request, std::to_string(*counter), kPrivateMode); // the register's turnover
        return 0;
    }
    case Action::ChainValue:
        writeResult(request, chainValue(nonEmpty(request.argument, "--hash_sig_voriger_beleg")),
                    ordinaryMode());
        return 0;
    case Action::SignJws: {
        // The argument must not be empty; the card's signature is appended in base64url, giving
        // header.payload.signature.
        const std::string input = jwsSigningInput(nonEmpty(request.argument, "--signjws"));
        const auto signature = card().sign(input);
        writeResult(request, input + "." + base64UrlEncode(std::span(signature.data(), signature.size())),
                    ordinaryMode());
        return 0;
    }
    case Action::Base64UrlEncode:
        writeResult(request, base64UrlEncode(nonEmpty(request.argument, "--base64url_encode")),
                    ordinaryMode());
        return 0;
    case Action::QrCode: {
        // The JWS must have three non-empty parts; scale, margin and dpi are optional and default
        // to 1, 4 and 96.
        const auto text = printedCodeFromJws(request.value("qrdata_jws"));
        if (!text) throw badValue("--qrdata_jws is not a signed receipt in compact JWS form");
        QrPicture picture;
        picture.scale = parseInt(request, "scalefactor", 1, 64, picture.scale);
        picture.margin = parseInt(request, "margin", 0, 64, picture.margin);
        picture.dpi = parseInt(request, "dpi", 1, 100000, picture.dpi);
        const auto bmp = qrCodeBmp(*text, picture);
        writeFileAtomically(request.outfile,
                            std::string_view(reinterpret_cast<const char*>(bmp.data()), bmp.size()),
                            ordinaryMode());
        return 0;
    }
    }
    // Reached only for an Action value not named in the switch.
    return exitcode::usage;
}

// Runs a simulated fault; empty when the action is to go on as usual.
std::optional<int> simulate(const Fault& fault, const Request& request) {
    // ExitCode returns its code without touching the file; runTool has already removed it.
    switch (fault.kind) {
    case Fault::Kind::ExitCode:
        return fault.value;
    case Fault::Kind::NoFile:
        return 0;
    case Fault::Kind::Empty:
        // Empty and Garbage write only when the action names an exchange file; for the checks they
        // simply return 0.
        if (!request.outfile.empty()) writeFileAtomically(request.outfile, "", ordinaryMode());
        return 0;
    case Fault::Kind::Garbage:
        if (!request.outfile.empty())
            writeFileAtomically(request.outfile, "#\x01 garbage (simulated fault) \x02#\n", ordinaryMode());
        return 0;
    case Fault::Kind::Sleep:
        // Sleep returns nullopt, so the real action runs after waiting, for at most 600000 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.value));
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

int runTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    Request request;
    try {
        // A parse error is reported before faults or the card are touched; no file is removed
        // because outfile is unknown.
        request = parseCommandLine(arguments);
    } catch (const ToolError& e) {
        err << "ATrustRegistrierkasseExe: " << e.what() << "\n";
        return e.exitCode();
    }
    if (request.action == Action::Help) {
        out << usageText();
        return 0;
    }
    // A failed run leaves no exchange file behind: an earlier result must never pass for this one's.
    const auto removeOutfile = [&request] {
        // Any unlink failure, such as no earlier file existing, goes unreported.
        if (!request.outfile.empty()) ::unlink(request.outfile.c_str());
    };
    try {
        const fs::path folder = cardFolder();
        // Faults are read before any action, so a bad fault setting fails the run with a usage
        // error.
        const FaultSettings faults = activeFaults(folder);
        if (const auto fault = faults.find(request.action); fault != faults.end()) {
            // ExitCode and NoFile remove an earlier file so none remains; "signjws=1" removes it
            // and exits 1 without signing, while Empty and Garbage overwrite it instead.
            if (fault->second.kind == Fault::Kind::ExitCode || fault->second.kind == Fault::Kind::NoFile)
                removeOutfile();
            if (const auto code = simulate(fault->second, request)) return *code;
        }
        const int code = perform(request, folder, err);
        // Only a nonzero code from perform, such as checkCard's 1 or 2, reaches this removal.
        if (code != 0) removeOutfile();
        return code;
    } catch (const ToolError& e) {
        removeOutfile();
        err << "ATrustRegistrierkasseExe: " << e.what() << "\n";
        return e.exitCode();
    } catch (const std::exception& e) {
        removeOutfile();
        err << "ATrustRegistrierkasseExe: " << e.what() << "\n";
        return exitcode::cardFault;
    }
}

} // namespace sigtool
