#pragma once
#include <QImage>
#include <QString>

class SigningTool;

// The QR picture of an Austrian receipt, drawn by the signing tool as Sicherungen/qrcode.bmp.
namespace RksvQr {
// The receipt shows a QR code: Austrian mode on and the receipt signed (JWSSignatur neither empty
// nor "A"). Otherwise no program is started and reg_qrcode stays hidden.
bool receiptShowsQr(bool rksvOn, const QString& jws);
// Full path of Sicherungen/qrcode.bmp.
QString picturePath();
// Deletes the old picture, has the tool draw the receipt's JWS with the scale factor of tb_qrcode
// (margin 2, 24 dpi) and loads the result. Throws "Fehler bei QRCodebild erzeugen! " + exit code,
// or an error naming the picture when it is missing or not a picture.
QImage makePicture(const SigningTool& tool, const QString& jws, int scale);
} // namespace RksvQr
