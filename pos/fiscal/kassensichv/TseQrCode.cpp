/*
 * Produces the QR picture of a receipt by running two external programs from the program folder
 * and loading their result. makePicture deletes the old pictures, has `qrcode` draw a PNG with the
 * chosen module size and level letter, and has `vexapiccmd` convert it into a BMP in the same
 * folder. Each program is waited for at most a minute. Any non-zero exit code, a missing BMP or
 * one that does not load throws ETestException, so the caller receives either a freshly drawn
 * picture or an exception.
 */
#include "TseQrCode.h"
#include "Errors.h"
#include "ProgramFolder.h"
#include "RunAndWait.h"
#include <QFile>

namespace {
// The common start of every error text thrown here; the details are appended directly after the
// trailing blank.
const QString kQrFailure = QStringLiteral("Fehler bei QRCodebild erzeugen! ");
// Each program gets a generous minute; one that has not ended by then counts as failed (-1).
constexpr int kProgramTimeoutMs = 60000;
} // namespace

namespace TseQr {

// Index 1 and any index outside 0 to 3 fall through to "M".
QString levelLetter(int errorLevelIndex) {
    switch (errorLevelIndex) {
    case 0: return QStringLiteral("L");
    case 2: return QStringLiteral("Q");
    case 3: return QStringLiteral("H");
    default: return QStringLiteral("M");
    }
}

QImage makePicture(const QString& qrText, int moduleSize, int errorLevelIndex) {
    const QString png = ProgramFolder::file(QStringLiteral("Sicherungen/qrcode.png"));
    const QString bmp = ProgramFolder::file(QStringLiteral("Sicherungen/qrcode.bmp"));
    // Removing both files first ensures that a picture from an earlier receipt can never be loaded
    // when the programs fail to write new ones.
    QFile::remove(bmp); // failures ignored: the files may not exist
    QFile::remove(png);
    const int drawn = RunAndWait(ProgramFolder::file(QStringLiteral("qrcode")),
                                 {QStringLiteral("-o"), png, QStringLiteral("-s"), QString::number(moduleSize),
                                  QStringLiteral("-l"), levelLetter(errorLevelIndex), qrText},
                                 QString(), kProgramTimeoutMs);
    // Runs even when `qrcode` failed; only both exit codes together decide the outcome.
    const int converted = RunAndWait(ProgramFolder::file(QStringLiteral("vexapiccmd")),
                                     {QStringLiteral("-i"), png, QStringLiteral("-o"),
                                      ProgramFolder::file(QStringLiteral("Sicherungen/")), QStringLiteral("-c"),
                                      QStringLiteral("bmp")},
                                     QString(), kProgramTimeoutMs);
    if (drawn != 0 || converted != 0)
        throw ETestException(kQrFailure + QString::number(drawn) + QString::number(converted));
    QImage picture;
    // The existence check chooses the wording: "fehlt" when there is no file, "ist ungültig" when
    // a file exists but does not load as BMP.
    if (!QFile::exists(bmp) || !picture.load(bmp, "BMP"))
        throw ETestException(kQrFailure + QStringLiteral("Bilddatei ") +
                             (QFile::exists(bmp) ? QStringLiteral("ist ungültig: ") : QStringLiteral("fehlt: ")) +
                             bmp);
    return picture;
}

} // namespace TseQr
