#include "TicketData.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "ProgramFolder.h"
#include "ReportDocument.h"
#include "ReportFormat.h"
#include <QFileInfo>

QSizeF FitIntoBox(const QSizeF& pictureMm, const QSizeF& boxMm) {
    const double w = pictureMm.width(), h = pictureMm.height();
    if (w <= 0 || h <= 0) return {};
    if (w <= boxMm.width() && h <= boxMm.height()) return pictureMm;
    if (h / w > boxMm.height() / boxMm.width()) return {w * boxMm.height() / h, boxMm.height()};
    return {boxMm.width(), h * boxMm.width() / w};
}

QImage LoadNotePicture(const QString& bilddatei) {
    const QString name = toLocalSeparators(StripQuotes(bilddatei.trimmed()));
    if (name.isEmpty()) return {};
    const QFileInfo given(name);
    const QString path = given.isAbsolute() ? name : ProgramFolder::file(name);
    QImage picture;
    if (QFileInfo(path).isFile() && picture.load(path)) return picture;
    const QString faxed = ProgramFolder::file(QStringLiteral("GastroFaxe/") + given.fileName());
    if (QFileInfo(faxed).isFile() && picture.load(faxed)) return picture;
    return {};
}

namespace {
bool sameLine(const TicketRow& a, const TicketRow& b) {
    return a.Bilddatei == b.Bilddatei && a.KuechenInfo == b.KuechenInfo && a.Artikel == b.Artikel;
}
} // namespace

TicketData BuildTicket(TicketKind kind, const QList<TicketRow>& rows) {
    if (rows.isEmpty()) throw ETestException(QStringLiteral("keine Positionen für den Bon"));
    TicketData d;
    d.kind = kind;
    d.titel = kind == TicketKind::Kitchen ? QStringLiteral("Bestellung für Küche")
                                          : QStringLiteral("Bestellung für Schank");
    d.Tischnummer = QString::number(rows.first().Tischnummer);
    d.ZeitStempel = rows.first().ZeitStempel.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype end = i + 1;
        while (end < rows.size() && sameLine(rows.at(i), rows.at(end)))
            ++end;
        double menge = 0;
        for (qsizetype k = i; k < end; ++k)
            menge += rows.at(k).Menge;
        const TicketRow& last = rows.at(end - 1);
        TicketLine line;
        line.ArtikelName = last.ArtikelName;
        line.Menge = FormatQuantity(menge);
        line.KuechenInfo = last.KuechenInfo;
        line.reg_info = !last.KuechenInfo.isEmpty();
        line.reg_bild = !last.Bilddatei.trimmed().isEmpty();
        if (line.reg_bild) {
            line.bild = LoadNotePicture(last.Bilddatei);
            if (!line.bild.isNull())
                line.bildMm = FitIntoBox(ReportDocument::naturalSizeMm(line.bild), NotePictureBoxMm);
        }
        d.lines << line;
        i = end;
    }
    return d;
}
