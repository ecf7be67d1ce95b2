// The tool's command line: one action option, the values it takes and the exchange file.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sigtool {

enum class Action {
    CheckSoftware,
    CheckCard,
    CertSerial,
    CertSerialHex,
    AesGenerate,
    ZdaId,
    Issuer,
    Certificate,
    Validity,
    AesEncrypt,
    AesDecrypt,
    ChainValue,
    SignJws,
    Base64UrlEncode,
    QrCode,
    Help,
};

struct Request {
    Action action = Action::Help;
    std::string argument; // the value of --hash_sig_voriger_beleg, --signjws, --base64url_encode
    std::map<std::string, std::string> values; // further options by name without dashes ("aes_key")
    std::filesystem::path outfile;             // empty for the two checks and --help

    const std::string& value(const std::string& name) const; // a required value (present after parsing)
    std::optional<std::string> optionalValue(const std::string& name) const;
};

// The option name of an action without dashes ("signjws"); empty for none.
std::string_view actionName(Action action);
std::optional<Action> actionByName(std::string_view name);

// Throws ToolError(usage) for an unknown or repeated option, a missing value, a value that does
// not belong to the action, no action or more than one, and a missing or superfluous --outfile.
// Empty arguments are skipped (no option takes an empty value), so a parameter text with double
// blanks split at every blank still reads right. A value given to --qrdata_jws may carry the
// double quotes that surround it on the caller's command line.
Request parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

} // namespace sigtool
