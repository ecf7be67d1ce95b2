#include "Initialisation.h"
#include "AppState.h"
#include "Clock.h"
#include "Errors.h"
#include "Logging.h"
#include "Maintenance.h"
#include "Prompter.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include <QSqlError>

const QString DatabaseInitialisation::qry_artikelgruppe_allgemein =
    QStringLiteral("insert into Artikelgruppen (Artikelgruppe, Name_AG)\nvalues (1, 'Allgemein')");
const QString DatabaseInitialisation::qry_nummernkreis_anlegen =
    QStringLiteral("insert into %1 (Firma, Periode, %2)\nvalues (:pfirma, :pperiode, 0)");

namespace {
struct StepInfo {
    const char* caption;
    const char* question; // text-table key, empty: none
    const char* done;     // text-table key of the message
    const char* audit;
};
const StepInfo kSteps[DatabaseInitialisation::StepCount] = {
    {"1 Barverkäufe löschen", "sm_48", "sm_27", "Erfassungsdaten wurden gelöscht"},
    {"2 Statistiken löschen", "sm_49", "sm_28", "Statistiken wurden gelöscht"},
    {"3 Kunden löschen", "", "", ""},
    {"2 Artikel löschen", "sm_51", "sm_30", "Artikeln wurden gelöscht"},
    {"5 Lieferanten löschen", "sm_52", "sm_31", "Lieferanten wurden gelöscht"},
    {"6 Nummernkreise löschen", "sm_53", "sm_32", "Nummernkreise wurden neu angelegt"},
};

const char* const kReceiptTables[] = {"Artikelpositionen",
                                      "Angebotspositionen",
                                      "Angebotevorlagen",
                                      "ArtikelpositionenVorschau",
                                      "Barverkaeufe",
                                      "BarverkaeufeGastro",
                                      "BarverkaeufeGastroVerschieben",
                                      "Gastropositionen",
                                      "Journal",
                                      "Sammelfakturen",
                                      "Textbausteine",
                                      "Protokoll",
                                      "KundenbriefeVorlagen",
                                      "Kundenbriefe",
                                      "Ausgaben",
                                      "Kassenbuch",
                                      "KassenbuchVerschieben"};
const char* const kArticleTables[] = {"LagerChronologie", "Seriennummern", "Stuecklisten", "Artikelstamm",
                                      "Artikelgruppen"};
const std::pair<const char*, const char*> kRanges[] = {{"LieferscheinNummern", "Letzte_LS_Nummer"},
                                                       {"Angebotsnummern", "Letzte_AN_Nummer"},
                                                       {"AuftragsNummern", "Letzte_AT_Nummer"},
                                                       {"RechnungsNummern", "Letzte_RE_Nummer"},
                                                       {"RechnungsNummernIntern", "Letzte_RE_Nummer_Int"},
                                                       {"BarverkaufNummern", "Letzte_BV_Nummer"},
                                                       {"BarverkaufNummernGastro", "Letzte_BV_Nummer"},
                                                       {"BestellNummern", "Letzte_BE_Nummer"}};
// The one range whose errors are ignored.
const char* const kOptionalRange = "BestellNummern";

void deleteAll(QSqlDatabase& db, const char* table) {
    Sql::run(db, QStringLiteral("delete from ") + QLatin1String(table));
}
// A statement whose failure (a table an older database lacks) does not stop the step.
void tolerant(QSqlDatabase& db, const QString& sql,
              std::initializer_list<std::pair<const char*, QVariant>> p = {}) {
    try {
        Sql::run(db, sql, p);
    } catch (const std::exception& e) {
        qCWarning(lcDb) << "ignored:" << e.what();
    }
}
} // namespace

QString DatabaseInitialisation::caption(Step step) {
    return QString::fromUtf8(kSteps[step - 1].caption);
}

bool DatabaseInitialisation::runStep(Step step) {
    return run(step, true);
}

bool DatabaseInitialisation::run(Step step, bool asked) {
    const StepInfo& info = kSteps[step - 1];
    if (step == Customers) return true; // nothing of customers is kept by the till
    if (step == Receipts && m_fiscal) {
        if (asked) Prompter::instance().message(DatabaseMaintenance::FiscalRefusal);
        return false;
    }
    if (asked && !Prompter::instance().confirm(Texts::get(QString::fromLatin1(info.question)), QString()))
        return false;
    QSqlDatabase& db = m_dm.db();
    {
        Transaction tx(db);
        switch (step) {
        case Receipts:
            for (const char* t : kReceiptTables)
                deleteAll(db, t);
            tolerant(db, QStringLiteral("delete from Bestellungen"));
            break;
        case Statistics:
            deleteAll(db, "Kundenstatistik");
            deleteAll(db, "Artikelstatistik");
            break;
        case Articles:
            for (const char* t : kArticleTables)
                deleteAll(db, t);
            Sql::run(db, qry_artikelgruppe_allgemein);
            break;
        case Suppliers:
            tolerant(db, QStringLiteral("delete from Lieferanten"));
            break;
        case NumberRanges: {
            const int today = Clock::instance().today().toString(QStringLiteral("yyyyMMdd")).toInt();
            const int company = AppState::instance().CompanyNumber;
            for (const auto& [table, column] : kRanges) {
                const QString t = QLatin1String(table);
                const QString insert = qry_nummernkreis_anlegen.arg(t, QLatin1String(column));
                if (qstrcmp(table, kOptionalRange) == 0) {
                    tolerant(db, QStringLiteral("delete from ") + t);
                    tolerant(db, insert, {{":pfirma", company}, {":pperiode", today}});
                } else {
                    Sql::run(db, QStringLiteral("delete from ") + t);
                    Sql::run(db, insert, {{":pfirma", company}, {":pperiode", today}});
                }
            }
            break;
        }
        case Customers:
            break;
        }
        tx.commit();
    }
    m_dm.audit(QString::fromUtf8(info.audit));
    if (asked) Prompter::instance().message(Texts::get(QString::fromLatin1(info.done)));
    return true;
}

bool DatabaseInitialisation::runAll() {
    if (!Prompter::instance().confirm(Texts::get(QStringLiteral("sm_54")), QString())) return false;
    if (m_fiscal) {
        Prompter::instance().message(DatabaseMaintenance::FiscalRefusal);
        return false;
    }
    for (int s = Receipts; s <= NumberRanges; ++s)
        run(static_cast<Step>(s), false);
    Prompter::instance().message(Texts::get(QStringLiteral("sm_33")));
    return true;
}
