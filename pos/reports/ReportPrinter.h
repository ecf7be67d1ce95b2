#pragma once
#include "ReceiptData.h"
#include "ReportDocument.h"
#include "TicketData.h"
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The till's printouts: the receipt (also the pro-forma note and reprints), the kitchen ticket and
// the bar ticket. Each is read from the database by its query, built into the texts and regions of
// its template in Reports/, laid out for the 80 mm roll and sent to the installed ReportOutput
// (printer or screen). The fiscal contribution (QR picture, TSE serial) comes from the installed
// ReceiptFiscalProvider.
class ReportPrinter {
public:
    static const QString qry_barverkauf; // the receipt: :pfirma, :pPeriode, :pnummer
    static const QString qry_kuechenbon; // kitchen ticket: :ptischnummer, :pzeitstempel
    static const QString qry_schankbon;  // bar ticket: same parameters
    // Booking time of a receipt (the one a counter-receipt cancels): :pfirma, :pPeriode, :pnummer
    static const QString qry_beleg_erfassung;

    // Template files below Reports/.
    static const QString ReceiptTemplateFile;
    static const QString KitchenTemplateFile;
    static const QString BarTemplateFile;

    ReportPrinter(QSqlDatabase db, ReceiptSettings settings);

    // Receipt Barverkauf_nr of company and period. True when the receipt has rows (lines whose article
    // is no longer in the article master included); then, when print is set, it is shown on
    // screen (preview) or printed. The rounding mode of the till becomes 0 when it prints. A missing
    // or broken template, a missing printer or a failing printer or QR picture throw. A copy (a
    // reprint from the receipt lists) is marked "Kopie"; the print of the booking is the original.
    bool PrintReceipt(int firma, int periode, int nummer, bool print, bool preview, int copies,
                      const QString& paperBin, const QString& paperName, const QString& printerName,
                      bool copy = false);
    // Kitchen (bar) ticket of the visit stamp's positions of the table still open with a quantity
    // above 0 and the kitchen (bar) flag. True when there was something to print.
    bool PrintKitchenTicket(int table, const QString& visitStamp, const QString& printerName, bool preview,
                            int copies, const QString& paperBin, const QString& paperName);
    bool PrintBarTicket(int table, const QString& visitStamp, const QString& printerName, bool preview,
                        int copies, const QString& paperBin, const QString& paperName);

    // The rows, data and laid-out documents behind the operations; empty when there is nothing to print.
    QList<ReceiptRow> readReceipt(const ReceiptKey& key) const;
    QList<TicketRow> readTicket(TicketKind kind, int table, const QString& visitStamp) const;
    std::optional<ReceiptData> receiptData(const ReceiptKey& key, bool copy = false) const;
    std::optional<ReportDocument> receiptDocument(const ReceiptKey& key, bool copy = false) const;
    std::optional<ReportDocument> ticketDocument(TicketKind kind, int table, const QString& visitStamp) const;

    // Laying out already built data (the document name is "BON", "Kuechenbon" or "Schankbon").
    static ReportDocument layoutReceipt(const ReceiptData& data);
    static ReportDocument layoutTicket(const TicketData& data);

private:
    // The copy mark, and for a counter-receipt the booking time of the receipt it cancels.
    ReceiptMarks marksFor(const QList<ReceiptRow>& rows, bool copy) const;
    bool printTicket(TicketKind kind, int table, const QString& visitStamp, const QString& printerName,
                     bool preview, int copies, const QString& paperBin, const QString& paperName);

    QSqlDatabase m_db;
    ReceiptSettings m_settings;
};
