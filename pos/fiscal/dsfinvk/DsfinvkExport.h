#pragma once
#include "TExportSqlAnAscii.h"
#include <QDate>
#include <QSqlDatabase>
#include <QString>

// What the export page of the sale window gives the DSFinV-K export.
struct DsfinvkExportSettings {
    bool kassenSichVOn = false; // sw_kassensichv
    QString folder;             // ed_dsfinv as typed (surrounding quotes are removed by the export)
    QDate from, to;             // ed_dsfinv_von, ed_dsfinv_bis
    int registerFilter = 1;     // ed_kassafilter: the register of the per-register files
    int bookingRegister = 1;    // ed_kassanummer: the register whose open receipts block the export
    QString clientId;           // ed_kassenID2
    // What the TSE start read: ed_seriennummer, ed_algorithmus, me_publickey, me_zertifikat.
    QString tseSerial, tseAlgorithm, tsePublicKey, tseCertificate;
};

// The DSFinV-K export of the closed receipts of a period: nineteen CSV files (Windows-1252, CR LF,
// ";", text fields in double quotes when they hold ";", '"' or a line break), then index.xml and
// its DTD, which describe them for the auditor's import. index.xml is written only when every file
// was written completely, so an incomplete export is never taken for a whole one.
class DsfinvkExport {
public:
    // One statement per file kind; all read BarverkaeufeGastro of company :pfirma, closed rows
    // (Status >= 1) whose closing time lies in [:pvondatum, :pbisdatum).
    static const QString qry_dsfinv_export_leer; // no record: files with their header line only
    static const QString qry_dsfinv_export_lines;
    static const QString qry_dsfinv_export_transactions;
    static const QString qry_dsfinv_export_transactions_vat;
    static const QString qry_dsfinv_export_datapayment;
    static const QString qry_dsfinv_export_transactions_tse;
    static const QString qry_dsfinv_export_references;
    static const QString qry_dsfinv_export_beleg_abschluss; // :pfirma, :pperiode, :pnummer
    // Closings of the registers :pvonkassa … :pbiskassa.
    static const QString qry_dsfinv_export_cashpointclosing;
    static const QString qry_dsfinv_export_locations;
    static const QString qry_dsfinv_export_vat;
    static const QString qry_dsfinv_export_tse;
    // Closings of every register.
    static const QString qry_dsfinv_export_businesscases;
    static const QString qry_dsfinv_export_payment;
    static const QString qry_dsfinv_export_cash_per_currency;
    // The totals of every closing of the period over its distinct receipts (gross, VAT and net of
    // slots A to D), and per payment type: what ClosingTotals and ClosingPaymentTotal give for one
    // closing, for all of them in one pass.
    static const QString qry_dsfinv_export_closing_totals;
    static const QString qry_dsfinv_export_payment_totals;
    // The closed rows of the period (index only): the progress maximum of lines.csv.
    static const QString qry_dsfinv_export_rows;

    static const QString MsgKassenSichVOff; // "TSE muß zuerst aktiviert werden!"
    static const QString MsgOpenReceipts;   // "Bitte zuerst die Tagesabrechnung machen!"
    static const QString MsgNoFolder;       // "Ordner für Exportablage existiert nicht!"
    static const QString MsgReadOnlyFolder;
    static const QString MsgDone;       // followed by the folder
    static const QString MsgIncomplete; // followed by the files that were not written

    // Runs the whole export: the checks, the files, the messages through the Prompter. True when
    // every file and index.xml were written. Raises ETestException for a missing or read-only folder
    // (nothing is touched then) and EDatencheck when the folder vanishes during the export.
    static bool Run(const QSqlDatabase& db, const DsfinvkExportSettings& settings, ExportProgress* progress);
};
