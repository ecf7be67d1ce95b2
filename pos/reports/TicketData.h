#pragma once
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

enum class TicketKind { Kitchen, Bar };

// One row of a kitchen or bar ticket: a position of the visit (a minus booking has a negative
// quantity).
struct TicketRow {
    int Tischnummer = 0;
    QDateTime ZeitStempel;
    QString Artikel, ArtikelName, KuechenInfo, Bilddatei;
    double Menge = 0;
};

// One printed line: the positions of one article with the same note and note picture.
struct TicketLine {
    QString ArtikelName, Menge, KuechenInfo;
    bool reg_info = false; // note text (reg_kuecheninfo / reg_schankinfo)
    bool reg_bild = false; // note picture region (reg_bildinfo / reg_bildinfoschank)
    QImage bild;           // null when the picture file is missing: the region stays empty
    QSizeF bildMm;         // the picture's size on paper
};

struct TicketData {
    TicketKind kind = TicketKind::Kitchen;
    QString titel;       // "Bestellung für Küche" / "Bestellung für Schank"
    QString Tischnummer; //
    QString ZeitStempel; // dd.MM.yyyy hh:mm
    QList<TicketLine> lines;
};

// The ticket from its rows in ticket order (at least one); the first row gives table and time. The
// rows of one article with the same note and picture make one line of their summed quantity. A minus
// booking cancels units of its own line, and what it cancels beyond that comes off the article's
// other lines in order. Lines that come to 0 or less are left out: the ticket then has no lines and
// there is nothing to make.
TicketData BuildTicket(TicketKind kind, const QList<TicketRow>& rows);

// The note picture of a position: the file named in Bilddatei (quotes removed; a relative name is
// read below the program folder), else the file of that name in GastroFaxe/. Null when neither exists.
QImage LoadNotePicture(const QString& bilddatei);

// A picture's size on paper fitted into the box: one that fits keeps its own size; a larger one is
// scaled keeping its proportions, to the box's height when it is relatively taller than the box and
// to its width otherwise.
QSizeF FitIntoBox(const QSizeF& pictureMm, const QSizeF& boxMm);

// The box note pictures are fitted into: 62 × 47 mm.
inline const QSizeF NotePictureBoxMm{62.0, 47.0};
