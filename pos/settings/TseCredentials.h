#pragma once
#include <QString>

// The TSE credentials the till must send on (ed_pin, ed_puk, ed_zeitpin, ed_passwort of the sale
// window). They are kept out of the general settings file, in a file beside it that only the
// till's user may read and write (mode 0600). A key with no stored value reads its delivered default.
namespace TseCredentials {
// Keys: "ed_pin.Text", "ed_puk.Text", "ed_zeitpin.Text", "ed_passwort.Text".
QString value(const QString& key);
void setValue(const QString& key, const QString& value);
// The credentials file: ZanqVelmora-credentials.ini beside the settings file.
QString path();
} // namespace TseCredentials
