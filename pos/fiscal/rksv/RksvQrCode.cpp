/*
 * Decides whether a receipt shows a QR code and has the signing tool draw it into a BMP among the
 * exchange files, which makePicture then loads.
 */
#include "RksvQrCode.h"
#include "Errors.h"
#include "RksvMessages.h"
#include "SigningTool.h"
#include <QFile>

namespace RksvQr {

bool receiptShowsQr(bool rksvOn, const QString& jws) {
    const QString t = jws.trimmed();
    // A JWS of spaces only counts as empty; "A" counts as unsigned.
    return rksvOn && !t.isEmpty() && t != QLatin1String("A");
}

QString picturePath() {
    return SigningTool::exchangeFile(QStringLiteral("qrcode.bmp"));
}

QImage makePicture(const SigningTool& tool, const QString& jws, int scale) {
    const QString path = picturePath();
    // Removing the old picture keeps a picture of an earlier receipt from being loaded as this
    // one.
    QFile::remove(path); // failures ignored: the file may not exist
    // An argument list needs no quotes around the JWS; the tool takes it as one value.
    const int code = tool.run({QStringLiteral("--qrcode"), QStringLiteral("--qrdata_jws"), jws.trimmed(),
                               QStringLiteral("--scalefactor"), QString::number(scale),
                               QStringLiteral("--margin"), QStringLiteral("2"), QStringLiteral("--dpi"),
                               QStringLiteral("24"), QStringLiteral("--outfile"), path});
    if (code != 0) throw ETestException(RksvText::qrFailure + QLatin1Char(' ') + QString::number(code));
    QImage picture;
    // A zero exit code is not enough: the file must exist and load as BMP, and the message tells a
    // missing file from an invalid one.
    if (!QFile::exists(path) || !picture.load(path, "BMP"))
        throw ETestException(
            RksvText::qrFailure + QStringLiteral(" Bilddatei ") +
            (QFile::exists(path) ? QStringLiteral("ist ungültig: ") : QStringLiteral("fehlt: ")) + path);
    return picture;
}

} // namespace RksvQr
