// The software signature card: an EC P-256 key with its self-signed certificate, kept in one
// file of a folder that only the till's user may read. Created the first time it is needed.
#pragma once

#include "Base64.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace sigtool {

// The identifier of the trust-service provider written into every receipt code.
inline constexpr std::string_view kZdaId = "AT100";
// The card's file inside its folder.
inline constexpr std::string_view kCardFileName = "karte.pem";

// Where the card lives: $ZANQVELMORA_SIGNATURE_CARD, else $XDG_DATA_HOME/zanqvelmora/signaturkarte,
// else ~/.local/share/zanqvelmora/signaturkarte. Empty when none of them can be named.
std::filesystem::path cardFolder();

class SignatureCard {
public:
    // Opens the card in `folder`, creating folder (mode 0700) and card (mode 0600) when there is none;
    // a card is only ever created in a folder of this user that no one else may enter.
    // Throws ToolError: cardFault when there is no card and none can be made, cardUnavailable
    // when the card file cannot be used.
    static SignatureCard openOrCreate(const std::filesystem::path& folder);

    std::string serialDecimal() const;
    std::string serialHex() const; // lower case, no leading zeros
    Bytes certificateDer() const;
    std::string validUntil() const; // "YYYY-MM-DD" of the certificate's last day (UTC)
    bool validAt(std::time_t when) const;
    // ES256: the 64-byte R ‖ S signature of SHA-256 over `data`.
    std::array<unsigned char, 64> sign(std::string_view data) const;

private:
    SignatureCard() = default;
    std::string serialText(char* (*convert)(const BIGNUM*)) const;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key{nullptr, EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> m_certificate{nullptr, X509_free};
};

} // namespace sigtool
