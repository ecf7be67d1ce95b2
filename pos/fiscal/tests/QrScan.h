#pragma once
// What zbarimg reads in a QR picture, independently of the code that drew it.
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// The text of the picture file; a null string when zbarimg is not installed.
inline QString scannedFile(const QString& pictureFile) {
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty()) return {};
    QProcess p;
    p.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), pictureFile});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline QString scanned(const QImage& picture) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    picture.save(file);
    return scannedFile(file);
}
