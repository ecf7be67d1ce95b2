#pragma once
#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <utility>

// File helpers of the Austrian mode's exports.
namespace RksvFiles {
// Windows-1252 text (Windows ANSI of the Austrian tills); characters it lacks become "?".
QByteArray toWindows1252(const QString& text);
// Writes the file anew with the given permissions from its creation on (an existing file is
// removed first, so it cannot keep wider permissions). Throws PosError when it cannot be written.
void writeFile(const QString& path, const QByteArray& data, QFileDevice::Permissions permissions);
// A Microsoft Cabinet file holding the files (entry name, source path) in this order, written
// with the given permissions. Throws PosError when a source cannot be read or the file written.
void writeCabinet(const QString& path, const QList<std::pair<QString, QString>>& files,
                  QFileDevice::Permissions permissions);
// Read and write for the owner only (0600).
inline constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// An ordinary file: what the user's umask allows.
inline constexpr QFileDevice::Permissions kOrdinary = kPrivate | QFileDevice::ReadGroup |
                                                      QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                                      QFileDevice::WriteOther;
} // namespace RksvFiles
