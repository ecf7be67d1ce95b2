#pragma once
#include <QImage>
#include <QString>

// The QR picture of a German receipt: the program folder's `qrcode` draws the receipt's QR text as
// Sicherungen/qrcode.png and the picture converter `vexapiccmd` turns it into Sicherungen/qrcode.bmp.
namespace TseQr {
// The level letter of cb_errorlevel's index: 0 "L", 1 "M", 2 "Q", 3 "H", any other "M".
QString levelLetter(int errorLevelIndex);
// Deletes the old pictures, runs both programs (the converter even when `qrcode` failed) and loads the
// BMP. Throws "Fehler bei QRCodebild erzeugen! " followed by both exit codes without separator when
// either is not 0, or an error naming the picture when it is missing or not a picture.
QImage makePicture(const QString& qrText, int moduleSize, int errorLevelIndex);
} // namespace TseQr
