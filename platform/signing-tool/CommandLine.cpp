/*
 * Turns the tool's arguments into a Request, driven by the actions() table. Each row names an
 * action, whether a text argument follows it, which value options it needs or allows, and whether
 * it writes to --outfile. parseCommandLine first collects one action and the value options in any
 * order, then checks them against that action's row. Each failure throws a usage ToolError.
 * Request::value and optionalValue read the collected values afterwards.
 */
#include "CommandLine.h"

#include "ToolError.h"

#include <algorithm>
#include <array>

namespace sigtool {

namespace {

// One row of the action table. takesArgument means the next non-empty argument after the action is
// its text, stored in Request::argument. writesFile makes --outfile required, and without it
// --outfile is refused.
struct ActionSpec {
    Action action;
    std::string_view name;
    bool takesArgument;
    std::vector<std::string_view> required; // value options that must be given
    std::vector<std::string_view> optional; // value options that may be given
    bool writesFile;
};

const std::vector<ActionSpec>& actions() {
    static const std::vector<ActionSpec> specs = {
        {Action::CheckSoftware, "check_software", false, {}, {}, false},
        {Action::CheckCard, "check_card", false, {}, {}, false},
        {Action::CertSerial, "certserial", false, {}, {}, true},
        {Action::CertSerialHex, "certserialhex", false, {}, {}, true},
        {Action::AesGenerate, "aes_generate", false, {}, {}, true},
        {Action::ZdaId, "zdaid", false, {}, {}, true},
        {Action::Issuer, "issuer", false, {}, {}, true},
        {Action::Certificate, "certificate", false, {}, {}, true},
        {Action::Validity, "gueltigkeit", false, {}, {}, true},
        {Action::AesEncrypt,
         "aes_encrypt",
         false,
         {"aes_key", "umsatz", "kassenid", "belegnummer"},
         {},
         true},
        {Action::AesDecrypt,
         "aes_decrypt",
         false,
         {"aes_key", "encrypted_data", "kassenid", "belegnummer"},
         {},
         true},
        {Action::ChainValue, "hash_sig_voriger_beleg", true, {}, {}, true},
        {Action::SignJws, "signjws", true, {}, {}, true},
        {Action::Base64UrlEncode, "base64url_encode", true, {}, {}, true},
        {Action::QrCode, "qrcode", false, {"qrdata_jws"}, {"scalefactor", "margin", "dpi"}, true},
        {Action::Help, "help", false, {}, {}, false},
    };
    return specs;
}

// Every option that takes a value, whatever the action. outfile is here for parsing, but it is
// moved out of values before the per-action check, which is why no row lists it.
constexpr std::array<std::string_view, 10> kValueOptions = {
    "aes_key",    "umsatz",      "kassenid", "belegnummer", "encrypted_data",
    "qrdata_jws", "scalefactor", "margin",   "dpi",         "outfile",
};

// Dereferences the match without checking, so every Action passed here must have a row in
// actions().
const ActionSpec& specOf(Action action) {
    return *std::find_if(actions().begin(), actions().end(),
                         [action](const auto& s) { return s.action == action; });
}

ToolError usageError(const std::string& message) {
    return ToolError(exitcode::usage, message + " (see --help)");
}

bool contains(const std::vector<std::string_view>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

const std::string& Request::value(const std::string& name) const {
    // at() throws std::out_of_range for an absent name, so call this only for options in the
    // action's required list.
    return values.at(name);
}

std::optional<std::string> Request::optionalValue(const std::string& name) const {
    const auto it = values.find(name);
    // The value is returned as a copy; an option that was not given yields nullopt.
    return it == values.end() ? std::nullopt : std::optional(it->second);
}

std::string_view actionName(Action action) {
    return specOf(action).name;
}

std::optional<Action> actionByName(std::string_view name) {
    for (const auto& spec : actions())
        if (spec.name == name) return spec.action;
    return std::nullopt;
}

Request parseCommandLine(const std::vector<std::string>& arguments) {
    Request request;
    std::optional<Action> action;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Empty arguments are ignored wherever they stand, even between an option and its value.
        if (arg.empty()) continue;
        if (arg.rfind("--", 0) != 0) throw usageError("unexpected argument \"" + arg + "\"");
        const std::string name = arg.substr(2);
        // Takes the next non-empty argument whatever it looks like, so '--umsatz --kassenid' sets
        // umsatz to '--kassenid' and parsing continues after it.
        const auto nextValue = [&]() -> std::string {
            while (i + 1 < arguments.size() && arguments[i + 1].empty())
                ++i;
            if (i + 1 >= arguments.size()) throw usageError(arg + " needs a value");
            return arguments[++i];
        };
        if (const auto found = actionByName(name)) {
            // Action names and value options share the '--' prefix. A second action is an error,
            // so '--zdaid --issuer' fails.
            if (action)
                throw usageError("only one of --" + std::string(actionName(*action)) + " and " + arg +
                                 " can be done at a time");
            action = found;
            if (specOf(*found).takesArgument) request.argument = nextValue();
        } else if (std::find(kValueOptions.begin(), kValueOptions.end(), name) != kValueOptions.end()) {
            // Repeating an option is an error; the last value does not win.
            if (request.values.count(name)) throw usageError(arg + " is given twice");
            request.values[name] = nextValue();
        } else {
            throw usageError("unknown option " + arg);
        }
    }
    if (!action) throw usageError("no action given");
    request.action = *action;
    const ActionSpec& spec = specOf(*action);
    const std::string option = "--" + std::string(spec.name);

    // outfile is checked and moved into request.outfile first, because the loop below would
    // otherwise reject it for every action.
    if (const auto out = request.values.find("outfile"); out != request.values.end()) {
        if (!spec.writesFile) throw usageError(option + " writes no file: --outfile does not belong to it");
        if (out->second.empty()) throw usageError("--outfile needs a file name");
        request.outfile = out->second;
        request.values.erase(out);
    } else if (spec.writesFile) {
        throw usageError(option + " needs --outfile");
    }
    // Refuses an option that belongs to some other action, for example --umsatz together with
    // --qrcode.
    for (const auto& [name, value] : request.values)
        if (!contains(spec.required, name) && !contains(spec.optional, name))
            throw usageError("--" + name + " does not belong to " + option);
    // Missing required options are reported one at a time, in the row's order.
    for (const auto name : spec.required)
        if (!request.values.count(std::string(name)))
            throw usageError(option + " needs --" + std::string(name));

    if (auto jws = request.values.find("qrdata_jws"); jws != request.values.end()) {
        std::string& text = jws->second;
        // One pair of surrounding double quotes is removed, so a quoted JWS becomes the bare JWS;
        // a value that is a single quote character is kept as it is.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
    }
    return request;
}

// A raw string, printed exactly as laid out. Parsing accepts only what actions() and kValueOptions
// list, so option names changed there must be changed here too.
std::string usageText() {
    return R"(usage: ATrustRegistrierkasseExe ACTION [VALUES] [--outfile FILE]

Signs the receipts of an Austrian cash register with the software signature card.
Every action but the two checks and --help writes its result to the --outfile FILE.

  --check_software                    0 when the cryptography the tool needs is available
  --check_card                        0 card ready, 1 card not usable, 2 no card
  --certserial                        the certificate serial number in decimal
  --certserialhex                     the certificate serial number in lower-case hexadecimal
  --aes_generate                      a new AES-256 key for a register (base64)
  --zdaid                             the trust-service provider's identifier (AT100)
  --issuer                            the issuing certificate (base64 DER)
  --certificate                       the signing certificate (base64 DER)
  --gueltigkeit                       the last day of the certificate's validity (YYYY-MM-DD)
  --aes_encrypt --aes_key K --umsatz N --kassenid ID --belegnummer NR
                                      the encrypted turnover counter
  --aes_decrypt --aes_key K --encrypted_data V --kassenid ID --belegnummer NR
                                      the decrypted turnover counter
                                      (a key or counter on a command line is visible to every
                                      user of the computer: the till encrypts the counter itself)
  --hash_sig_voriger_beleg TEXT       the chaining value over TEXT
  --signjws CODE                      the JWS (ES256, compact) of the receipt code
  --base64url_encode TEXT             TEXT in base64url
  --qrcode --qrdata_jws JWS [--scalefactor N] [--margin N] [--dpi N]
                                      the printed QR code of a signed receipt as a 1-bit BMP

The card lives in $ZANQVELMORA_SIGNATURE_CARD, else $XDG_DATA_HOME/zanqvelmora/signaturkarte,
else ~/.local/share/zanqvelmora/signaturkarte; it is created on first use.
Simulated faults: $ZANQVELMORA_CARD_FAULTS or the file "faults" in the card folder.
)";
}

} // namespace sigtool
