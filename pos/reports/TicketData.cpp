#include "TicketData.h"
#include "DbHelpers.h"
#include "Errors.h"
#include "ProgramFolder.h"
#include "ReportDocument.h"
#include "Money.h"
#include <QFileInfo>
#include <algorithm>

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

// Quantities are whole units; what is left of a float sum near 0 is nothing to make.
constexpr double kNothing = 1e-9;

struct Group {
    qsizetype last = 0; // the group's last row gives name, note and picture
    double menge = 0;
};
} // namespace

TicketData BuildTicket(TicketKind kind, const QList<TicketRow>& rows) {
    if (rows.isEmpty()) throw ETestException(QStringLiteral("keine Positionen für den Bon"));
    TicketData d;
    d.kind = kind;
    d.titel = kind == TicketKind::Kitchen ? QStringLiteral("Bestellung für Küche")
                                          : QStringLiteral("Bestellung für Schank");
    d.Tischnummer = QString::number(rows.first().Tischnummer);
    d.ZeitStempel = rows.first().ZeitStempel.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    // One group per article, note and picture, in the order the groups first appear.
    QList<Group> groups;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto same = std::find_if(groups.begin(), groups.end(),
                                 [&](const Group& g) { return sameLine(rows.at(g.last), rows.at(i)); });
        if (same == groups.end()) same = groups.insert(groups.end(), Group{i, 0});
        same->last = i;
        same->menge += rows.at(i).Menge;
    }
    // A minus booking nets within its own line first; what it cancels beyond that comes off the
    // article's other lines in ticket order, so a cancelled dish is not made whatever its note.
    for (Group& g : groups) {
        if (g.menge >= 0) continue;
        double cancelled = -g.menge;
        g.menge = 0;
        for (Group& other : groups) {
            if (cancelled <= kNothing) break;
            if (other.menge <= 0 || rows.at(other.last).Artikel != rows.at(g.last).Artikel) continue;
            const double taken = std::min(other.menge, cancelled);
            other.menge -= taken;
            cancelled -= taken;
        }
    }
    for (const Group& g : groups) {
        if (g.menge <= kNothing) continue;
        const TicketRow& last = rows.at(g.last);
        TicketLine line;
        line.ArtikelName = last.ArtikelName;
        line.Menge = FormatQuantity(g.menge);
        line.KuechenInfo = last.KuechenInfo;
        line.reg_info = !last.KuechenInfo.isEmpty();
        line.reg_bild = !last.Bilddatei.trimmed().isEmpty();
        if (line.reg_bild) {
            line.bild = LoadNotePicture(last.Bilddatei);
            if (!line.bild.isNull())
                line.bildMm = FitIntoBox(ReportDocument::naturalSizeMm(line.bild), NotePictureBoxMm);
        }
        d.lines << line;
    }
    return d;
}
