/*
 * Builds the settings window: a tab widget with four scrollable pages and three room picture tabs
 * that start hidden, every control identified by its object name. Values travel between controls
 * and the main window settings through keys of the form "component.Property": bindAll connects
 * each control whose name matches a key so that edits are stored at once, and reloadFromSettings
 * writes the stored values back into the controls. m_loading is the shared guard: it is set while
 * code fills controls, so the change signals this triggers store nothing. The constructor builds
 * every widget before binding, loading and connecting the maintenance buttons, because all three
 * find controls by name. The F2, F3 and F4 toggles show and hide controls kept out of view.
 */
#include "SettingsPages.h"
#include "AppState.h"
#include "ApplicationErrors.h"
#include "DatabaseConnection.h"
#include "KeypadFilter.h"
#include "Languages.h"
#include "Login.h"
#include "MainWindowSettings.h"
#include "MaintenanceButtons.h"
#include "PrinterCatalog.h"
#include "Prompter.h"
#include "ReportOutput.h"
#include "Tdm_datenbank.h"
#include "VatRates.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The section name passed to registerTranslatable for this window.
const QString kSection = QStringLiteral("Tischeverwaltung");

// The object name is the only link to the settings keys and to the maintenance functions, which
// look controls up with findChild; renaming a control unbinds it.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}
QLabel* label(QWidget* p, const char* name, const QString& text) {
    return named(new QLabel(text, p), name);
}
QCheckBox* check(QWidget* p, const char* name, const QString& text) {
    return named(new QCheckBox(text, p), name);
}
QLineEdit* edit(QWidget* p, const char* name) {
    return named(new QLineEdit(p), name);
}
QPushButton* button(QWidget* p, const char* name, const QString& text) {
    return named(new QPushButton(text, p), name);
}
// A button whose function arrives with the maintenance functions; it stands disabled until then.
QPushButton* placeholder(QWidget* p, const char* name, const QString& text) {
    QPushButton* b = button(p, name, text);
    b->setEnabled(false);
    return b;
}
QDateEdit* dateEdit(QWidget* p, const char* name) {
    auto* d = named(new QDateEdit(p), name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return d;
}
// Created without a parent; build() hands it to a scroll area. Its window title becomes the tab
// caption.
QWidget* page(const char* name, const QString& caption) {
    auto* w = named(new QWidget, name);
    w->setWindowTitle(caption);
    return w;
}
const QStringList kCurrencies = {QStringLiteral("EUR"), QStringLiteral("€"),   QStringLiteral("USD"),
                                 QStringLiteral("$"),   QStringLiteral("GBP"), QStringLiteral("£"),
                                 QStringLiteral("AED"), QStringLiteral("CAD"), QStringLiteral("CHF"),
                                 QStringLiteral("SFr"), QStringLiteral("ILS"), QStringLiteral("RUB"),
                                 QStringLiteral("SAR"), QStringLiteral("AUD"), QStringLiteral("INR")};

// Selects text in a fixed list, adding it in front when the list does not offer it.
void selectText(QComboBox* box, const QString& text) {
    // Exact text match. Example: stored "€" is found at index 1 of the currency list and selected;
    // stored "kr" is not found, so it is inserted at index 0 and selected, keeping a stored value
    // visible even when the list no longer offers it.
    int i = box->findText(text);
    if (i < 0) {
        box->insertItem(0, text);
        i = 0;
    }
    box->setCurrentIndex(i);
}
} // namespace

// Delegates to the main constructor with the real system catalog; tests pass their own catalog to
// that constructor.
SettingsPages::SettingsPages(QWidget* parent) : SettingsPages(PrinterCatalog::system(), parent) {}

SettingsPages::SettingsPages(const PrinterCatalog& printers, QWidget* parent)
    : QWidget(parent), m_printers(printers) {
    setObjectName(QStringLiteral("ts_einstellungen"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    // Every later step looks controls up by name, so they must all exist first.
    build();
    RestoreEmptyPrinterChoices();
    // Connects each control and then loads the stored values once, with m_loading keeping that
    // load from writing back.
    bindAll();
    // Runs after build() because it finds its buttons and date fields by name within this widget.
    ConnectMaintenanceButtons(this);
    registerTranslatable(kSection, this, false);
    // A reload of the settings refills every control from them.
    connect(&TextEvents::instance(), &TextEvents::textsLoaded, this, &SettingsPages::textsLoaded);
    connect(&TextEvents::instance(), &TextEvents::settingsChanged, this, &SettingsPages::reloadFromSettings);
    // Called once here so the copied label text is right from the start, not only after the next
    // text load.
    textsLoaded();
}

void SettingsPages::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = named(new QTabWidget(this), "pc_einstellungen");
    layout->addWidget(m_tabs);
    // Each page goes into a frameless, resizable scroll area. The tab index is captured so that a
    // later change of the page's window title renames its tab.
    for (QWidget* p : {buildDiverses(), buildDrucker(), buildArtikeldaten(), buildBeschleunigen()}) {
        auto* scroll = new QScrollArea(m_tabs);
        scroll->setWidget(p);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        const int i = m_tabs->addTab(scroll, p->windowTitle());
        connect(p, &QWidget::windowTitleChanged, m_tabs,
                [this, i](const QString& t) { m_tabs->setTabText(i, t); });
    }
    // The room picture pages are not wrapped in scroll areas and start with their tabs hidden;
    // m_roomPages keeps them for toggleF4 and setRoomPictureCaptions.
    for (int room = 1; room <= 3; ++room) {
        QWidget* p = buildRoomPicture(room);
        const int i = m_tabs->addTab(p, p->windowTitle());
        connect(p, &QWidget::windowTitleChanged, m_tabs,
                [this, i](const QString& t) { m_tabs->setTabText(i, t); });
        m_tabs->setTabVisible(i, false);
        m_roomPages << p;
    }
}

QWidget* SettingsPages::buildDiverses() {
    QWidget* p = page("ts_diverses", QStringLiteral("Diverses"));
    auto* grid = new QGridLayout(p);

    auto* vat = named(new QGroupBox(QStringLiteral("MwSt"), p), "gb_mwst");
    auto* vg = new QGridLayout(vat);
    // Label and field names for the four VAT slots A to D, paired row by row with the letters
    // below.
    const char* vatNames[][2] = {{"lbl_mwst_a", "ed_mwst_a"},
                                 {"lbl_mwst_b", "ed_mwst_b"},
                                 {"lbl_mwst_c", "ed_mwst_c"},
                                 {"lbl_mwst_d", "ed_mwst_d"}};
    const char* letters = "ABCD";
    for (int i = 0; i < 4; ++i) {
        vg->addWidget(label(vat, vatNames[i][0], QStringLiteral("MwSt %1").arg(QLatin1Char(letters[i]))), i,
                      0);
        QLineEdit* rate = edit(vat, vatNames[i][1]);
        rate->setMinimumWidth(80);
        // Tells the keypad filter to offer a decimal keypad for this field on a touch screen.
        rate->setProperty(KeypadFilter::Property, "decimal");
        vg->addWidget(rate, i, 1);
    }
    vg->addWidget(label(vat, "lbl_mwst_hinweis1", QStringLiteral("Achtung die Felder nicht leeren.")), 0, 2);
    vg->addWidget(label(vat, "lbl_mwst_hinweis2", QStringLiteral("Es muß eine Zahl drinnenstehen.")), 1, 2);
    vg->addWidget(label(vat, "lbl_mwst_hinweis3", QStringLiteral("Im laufenden Betrieb Werte nicht ändern!")),
                  2, 2);
    // Shown while a VAT field holds text that is no number; that text is never stored.
    QLabel* notANumber = label(vat, "lbl_mwst_keinezahl",
                               QStringLiteral("Keine Zahl! Es bleibt der letzte gültige Wert gespeichert."));
    notANumber->setStyleSheet(QStringLiteral("color: rgb(180,0,0); font-weight: bold"));
    notANumber->setWordWrap(true);
    notANumber->hide();
    // Spans three columns below the rows of fields and hints.
    vg->addWidget(notANumber, 4, 0, 1, 3);
    grid->addWidget(vat, 0, 0);

    auto* cur = named(new QGroupBox(QStringLiteral("Währung"), p), "gb_waehrung");
    auto* cl = new QVBoxLayout(cur);
    auto* currency = named(new QComboBox(cur), "ed_waehrung");
    // Editable so any symbol can be typed; bindAll recognises this box as the currency by its
    // being editable.
    currency->setEditable(true);
    currency->addItems(kCurrencies);
    cl->addWidget(currency);
    cl->addWidget(label(cur, "lbl_waehrung1", QStringLiteral("Währungskürzel hier eingeben.")));
    cl->addWidget(label(cur, "lbl_waehrung2", QStringLiteral("Achtung keine Punkte und Beistriche")));
    cl->addWidget(label(cur, "lbl_waehrung3", QStringLiteral("sondern nur Buchstaben oder Währungssymbol")));
    cl->addWidget(
        label(cur, "lbl_waehrung4", QStringLiteral("hier eingeben und dann Programm neu starten.")));
    grid->addWidget(cur, 1, 0);

    auto* lang = named(new QGroupBox(QStringLiteral("Sprache / Language"), p), "rg_sprache");
    auto* ll = new QVBoxLayout(lang);
    auto* group = named(new QButtonGroup(lang), "bg_sprache");
    // The entry's position is the button id, which is stored as rg_sprache.ItemIndex and checked
    // again by reloadFromSettings.
    const QStringList entries = countryEntries();
    for (int i = 0; i < entries.size(); ++i) {
        auto* rb = new QRadioButton(entries[i], lang);
        rb->setObjectName(QStringLiteral("rb_sprache%1").arg(i));
        group->addButton(rb, i);
        ll->addWidget(rb);
    }
    // Stores the chosen id and loads the texts of that language at once.
    connect(group, &QButtonGroup::idClicked, this, [this](int index) {
        if (m_loading) return;
        mainWindowSettings().setValue(QStringLiteral("rg_sprache.ItemIndex"), index);
        languageChosen(index);
    });
    grid->addWidget(lang, 0, 1, 2, 1);

    auto* bon = named(new QGroupBox(QStringLiteral("Rechnungskopf und Abschlusstext"), p), "gb_bon");
    auto* bg = new QGridLayout(bon);
    // Each row holds a label, its field and a "print" checkbox, with the names in that order.
    const char* lines[][4] = {{"lbl_firma", "Firma", "ed_firma", "cb_firma"},
                              {"lbl_strasse", "Strasse", "ed_strasse", "cb_strasse"},
                              {"lbl_ort", "PLZ-Ort", "ed_ort", "cb_ort"},
                              {"lbl_telefon", "Tel", "ed_telefon", "cb_telefon"},
                              {"lbl_firmennummer", "UID-Nr.", "ed_firmennummer", "cb_firmennummer"}};
    int row = 0;
    for (const auto& l : lines) {
        bg->addWidget(label(bon, l[0], QString::fromUtf8(l[1])), row, 0);
        bg->addWidget(edit(bon, l[2]), row, 1);
        bg->addWidget(check(bon, l[3], QStringLiteral("drucken")), row, 2);
        ++row;
    }
    // Not printed: the postcode and tax number the closings keep for the tax authorities' export.
    const char* numbers[][3] = {{"lbl_plz", "PLZ", "ed_plz"},
                                {"lbl_steuernummer", "Steuernummer", "ed_steuernummer"}};
    for (const auto& l : numbers) {
        bg->addWidget(label(bon, l[0], QString::fromUtf8(l[1])), row, 0);
        // The post-increment moves to the next row after placing the field.
        bg->addWidget(edit(bon, l[2]), row++, 1);
    }
    bg->addWidget(label(bon, "lbl_floskel", QStringLiteral("netter Abschlusstext")), row, 0);
    bg->addWidget(edit(bon, "ed_floskel1"), row, 1);
    bg->addWidget(check(bon, "cb_floskel", QStringLiteral("drucken")), row, 2);
    // The second closing text line goes one row lower, under the first, and has no checkbox of its
    // own.
    bg->addWidget(edit(bon, "ed_floskel2"), ++row, 1);
    grid->addWidget(bon, 0, 2, 2, 1);

    auto* opt = named(new QGroupBox(QStringLiteral("Optionen"), p), "gb_optionen");
    auto* og = new QGridLayout(opt);
    og->addWidget(label(opt, "lbl_periode_bv", QStringLiteral("Periode (JJJJMMTT)")), 0, 0);
    QLineEdit* period = edit(opt, "ed_periode_bv");
    period->setProperty(KeypadFilter::Property, "digits");
    og->addWidget(period, 0, 1);
    og->addWidget(check(opt, "cb_ersterstart", QStringLiteral("Länderauswahl beim nächsten Start")), 1, 0, 1,
                  2);
    og->addWidget(check(opt, "cb_login", QStringLiteral("Login")), 2, 0);
    auto* pin = edit(opt, "ed_login");
    pin->setEchoMode(QLineEdit::Password);
    pin->setProperty(KeypadFilter::Property, "digits");
    pin->setPlaceholderText(QStringLiteral("neue PIN"));
    og->addWidget(pin, 2, 1);
    // A new PIN counts once it is typed a second time, alike.
    connect(pin, &QLineEdit::editingFinished, this, [pin] {
        const QString first = pin->text();
        if (first.isEmpty()) return;
        pin->clear();
        bool ok = false;
        const QString again = Prompter::instance().inputSecret(
            QStringLiteral("PIN"), QStringLiteral("Neue PIN wiederholen:\rRepeat the new PIN:"), &ok);
        if (!ok) return;
        if (again != first) {
            Prompter::instance().message(
                QStringLiteral("Die PINs stimmen nicht überein; die PIN bleibt, wie sie "
                               "war.\rThe PINs do not match; the PIN stays as it was."));
            return;
        }
        SetConfiguredPin(first);
    });
    og->addWidget(check(opt, "cb_rappernrundung", QStringLiteral("Rappenrundung")), 3, 0, 1, 2);
    og->addWidget(label(opt, "lbl_itemtip", QStringLiteral("Item for Tip (empty = no Tip)")), 4, 0);
    og->addWidget(edit(opt, "ed_itemtip"), 4, 1);
    og->addWidget(label(opt, "lbl_tip", QStringLiteral("% Tip")), 5, 0);
    auto* tip = named(new QSpinBox(opt), "sp_tip");
    tip->setRange(0, 100);
    og->addWidget(tip, 5, 1);
    // Kept hidden until toggleF4 shows them; every name here was created just above, so findChild
    // finds each one.
    for (const char* hidden :
         {"cb_login", "ed_login", "cb_rappernrundung", "lbl_itemtip", "ed_itemtip", "lbl_tip", "sp_tip"})
        opt->findChild<QWidget*>(QLatin1String(hidden))->hide();
    grid->addWidget(opt, 2, 0);

    auto* memo = named(new QPlainTextEdit(p), "me_einstellungen");
    memo->setReadOnly(true);
    memo->setPlainText(QStringLiteral(
        "Die Einstellungen werden sofort gespeichert, eine Übernehmen-Schaltfläche gibt es nicht.\n"
        "Währung, Rundung, Sprache und Mehrwertsteuersätze der Kasse gelten ab dem nächsten Start."));
    grid->addWidget(memo, 2, 1, 1, 2);

    // Several tills on one PostgreSQL server; empty server: the database file of this folder.
    auto* server =
        named(new QGroupBox(QStringLiteral("Datenbankserver (mehrere Kassen)"), p), "gb_datenbankserver");
    auto* sg = new QGridLayout(server);
    const char* serverFields[][2] = {{"ed_dbserver", "Server"},
                                     {"ed_dbport", "Port"},
                                     {"ed_dbname", "Datenbank"},
                                     {"ed_dbuser", "Benutzer"}};
    int serverRow = 0;
    // The label name comes from the field name past its "ed_" prefix: "ed_dbserver" gives
    // "lbl_dbserver".
    for (const auto& [name, caption] : serverFields) {
        sg->addWidget(
            label(server, (QByteArray("lbl_") + (name + 3)).constData(), QString::fromUtf8(caption)),
            serverRow, 0);
        sg->addWidget(edit(server, name), serverRow++, 1);
    }
    sg->addWidget(label(server, "lbl_dbpasswort", QStringLiteral("Passwort")), serverRow, 0);
    auto* password = edit(server, "ed_dbpasswort");
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QStringLiteral("unverändert"));
    sg->addWidget(password, serverRow, 1);
    auto* saved = label(server, "lbl_dbgespeichert", QStringLiteral("gespeichert"));
    saved->hide();
    sg->addWidget(saved, serverRow, 2);
    // Kept in the file only the till's user may read, never among the settings; never shown again.
    connect(password, &QLineEdit::editingFinished, this, [password, saved] {
        if (password->text().isEmpty()) return;
        SetDatabasePassword(password->text());
        password->clear();
        saved->show();
    });
    grid->addWidget(server, 3, 0);
    grid->addWidget(
        label(p, "lbl_neustart",
              QStringLiteral("If you make changes please restart application to take over changes")),
        4, 0, 1, 3);
    grid->setRowStretch(5, 1);
    return p;
}

QWidget* SettingsPages::buildDrucker() {
    QWidget* p = page("ts_drucker", QStringLiteral("Drucker"));
    auto* layout = new QVBoxLayout(p);
    const char* groups[][2] = {{"gb_drucker1", "Rechnungen und Getränke"}, {"gb_drucker2", "Küchendrucker"}};
    for (int n = 1; n <= 2; ++n) {
        auto* g = named(new QGroupBox(QString::fromUtf8(groups[n - 1][1]), p), groups[n - 1][0]);
        auto* gl = new QGridLayout(g);
        // Appends the printer number to a name stem: "cb_drucker" with n = 2 gives "cb_drucker2".
        const auto name = [n](const char* stem) {
            return QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(n);
        };
        const QString captions[] = {QStringLiteral("Drucker"), QStringLiteral("Papier"),
                                    QStringLiteral("Papierzufuhr")};
        const char* stems[] = {"cb_drucker", "cb_papier", "cb_zufuhr"};
        for (int i = 0; i < 3; ++i) {
            auto* l = new QLabel(captions[i], g);
            // Label names follow the box names: "cb_papier1" becomes "lbl_papier1".
            l->setObjectName(name(stems[i]).replace(QLatin1String("cb_"), QLatin1String("lbl_")));
            auto* box = new QComboBox(g);
            box->setObjectName(name(stems[i]));
            gl->addWidget(l, i, 0);
            gl->addWidget(box, i, 1);
        }
        auto* copiesLabel = new QLabel(QStringLiteral("Anzahl Drucke "), g);
        // Unlike the boxes, the copies controls have an underscore before the number, as in
        // "ed_anzahl_1".
        copiesLabel->setObjectName(QStringLiteral("lbl_anzahl_%1").arg(n));
        auto* copies = new QSpinBox(g);
        copies->setObjectName(QStringLiteral("ed_anzahl_%1").arg(n));
        copies->setRange(0, 99); // 0: this printer's printouts are switched off
        gl->addWidget(copiesLabel, 3, 0);
        gl->addWidget(copies, 3, 1);
        gl->setColumnStretch(1, 1);
        layout->addWidget(g);

        auto* printer = g->findChild<QComboBox*>(name("cb_drucker"));
        // A printer picked by hand is stored and its paper and bin lists are refilled with their
        // first entries chosen and stored. Refilling the list during a load also emits this
        // signal, which the guard ignores.
        connect(printer, &QComboBox::currentTextChanged, this, [this, n](const QString& text) {
            if (m_loading) return;
            mainWindowSettings().setValue(QStringLiteral("cb_drucker%1.Text").arg(n), text);
            fillPrinterChoices(n, true);
        });
    }
    // Hidden until toggleF2 shows it after the owner's PIN.
    auto* designer = named(new QWidget(p), "pnl_reportdesigner");
    auto* dl = new QHBoxLayout(designer);
    auto* reports = named(new QComboBox(designer), "cb_reports");
    reports->addItems({QStringLiteral("kein Report ausgewählt"), QStringLiteral("Gastro-BON"),
                       QStringLiteral("Artikeljournal"), QStringLiteral("Tagesabrechnung"),
                       QStringLiteral("Tagesabrechnung Wiederholung"), QStringLiteral("Schankbon"),
                       QStringLiteral("Küchenbon")});
    dl->addWidget(reports);
    // Stays disabled here; nothing in this file gives it a function.
    dl->addWidget(placeholder(designer, "btn_reportdesigner", QStringLiteral("Open Reportdesigner")));
    designer->hide();
    layout->addWidget(designer);
    layout->addStretch();
    return p;
}

QWidget* SettingsPages::buildArtikeldaten() {
    QWidget* p = page("ts_artikeldaten", QStringLiteral("Artikeldaten"));
    auto* grid = new QGridLayout(p);
    grid->addWidget(placeholder(p, "btn_kassenartikel", QStringLiteral("neue Kassenartikel anlegen")), 0, 0);

    auto* move =
        label(p, "lbl_verschieben",
              QStringLiteral("Ältere Rechnungen können in eine Sicherungstabelle verschoben werden damit "
                             "der Kassenbetrieb wieder schneller wird.\nDiese scheinen dann nicht mehr im "
                             "Artikeljournal und in den Tagesabrechnungen auf sind aber dennoch in der "
                             "Datenbank abgespeichert."));
    move->setWordWrap(true);
    grid->addWidget(move, 1, 0, 1, 3);
    grid->addWidget(dateEdit(p, "dt_verschieben"), 2, 0);
    grid->addWidget(
        placeholder(p, "btn_verschieben", QStringLiteral("Daten älter als nebenstehendes Datum verschieben")),
        2, 1);

    auto* repair =
        label(p, "lbl_reparieren",
              QStringLiteral("Hier können Sie versuchen eine beschädigte Datenbank (durch Blitzschlag "
                             "usw.) wiederherzustellen."));
    repair->setWordWrap(true);
    grid->addWidget(repair, 3, 0, 1, 3);
    grid->addWidget(placeholder(p, "btn_reparieren", QStringLiteral("Datenbank reparieren")), 4, 0);
    grid->addWidget(placeholder(p, "btn_leeren", QStringLiteral("Datenbank leeren für Neubeginn")), 4, 1);

    // Hidden until toggleF2 shows it after the owner's PIN.
    auto* old = named(new QWidget(p), "pnl_loeschen");
    auto* ol = new QHBoxLayout(old);
    ol->addWidget(label(old, "lbl_loeschen", QStringLiteral("delete Gastrobons older than")));
    ol->addWidget(dateEdit(old, "dt_loeschen"));
    ol->addWidget(placeholder(old, "btn_loeschen", QStringLiteral("delete Datas")));
    old->hide();
    grid->addWidget(old, 5, 0, 1, 3);

    auto* sql = named(new QGroupBox(QStringLiteral("SQL"), p), "pnl_sql");
    auto* sl = new QGridLayout(sql);
    auto* memo = named(new QPlainTextEdit(sql), "me_sql");
    // The query the console starts with.
    memo->setPlainText(QStringLiteral("select * from Protokoll"));
    sl->addWidget(memo, 0, 0, 1, 5);
    sl->addWidget(placeholder(sql, "btn_select", QStringLiteral("Select ausführen")), 1, 0);
    QPushButton* update = placeholder(sql, "btn_update", QStringLiteral("Update/Insert ausführen"));
    QCheckBox* editable = check(sql, "cb_veraenderbar", QStringLiteral("Daten veränderbar"));
    // Disabled and hidden, and hidden together with btn_update; toggleF3 shows and hides the two
    // of them.
    editable->setEnabled(false);
    update->hide();
    editable->hide();
    sl->addWidget(update, 1, 1);
    sl->addWidget(editable, 1, 2);
    sl->addWidget(placeholder(sql, "btn_export", QStringLiteral("Export")), 1, 3);
    sl->addWidget(placeholder(sql, "btn_depexport", QStringLiteral("DEP Export")), 1, 4);
    sl->addWidget(named(new QTableView(sql), "gr_sql"), 2, 0, 1, 5);
    // The SQL console is hidden until toggleF2 shows it after the owner's PIN.
    sql->hide();
    grid->addWidget(sql, 6, 0, 1, 3);
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(2, 1);
    return p;
}

QWidget* SettingsPages::buildBeschleunigen() {
    QWidget* p = page("ts_beschleunigen", QStringLiteral("Kasse beschleunigen"));
    auto* grid = new QGridLayout(p);
    auto* info = label(p, "lbl_beschleunigen",
                       QStringLiteral("Es werden Tagesaberechnungen die älter als X Monate sind in eine "
                                      "Sicherungstabelle verschoben."));
    info->setWordWrap(true);
    grid->addWidget(info, 0, 0, 1, 3);
    grid->addWidget(label(p, "lbl_beschleunigen_sichern",
                          QStringLiteral("Achtung: Sichern Sie vorher unbedingt die Datenbank!")),
                    1, 0, 1, 3);
    grid->addWidget(dateEdit(p, "dt_beschleunigen"), 2, 0);
    grid->addWidget(placeholder(p, "btn_beschleunigen", QStringLiteral("KASSE beschleunigen")), 2, 1);
    grid->addWidget(check(p, "cb_intransaktion",
                          QStringLiteral("in Transaktion ausführen (ist sicherer aber kann bei zu großer "
                                         "Datenmenge zu Fehlermeldung führen)")),
                    3, 0, 1, 3);
    grid->addWidget(placeholder(p, "btn_zurueckholen", QStringLiteral("Tagesabrechnungen zurückholen")), 4,
                    0);
    // Starts empty; it has no text of its own.
    grid->addWidget(label(p, "lbl_fortschritt", QString()), 5, 0, 1, 3);
    grid->addWidget(named(new QProgressBar(p), "pb_fortschritt"), 6, 0, 1, 3);
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(2, 1);
    return p;
}

// Returned without a parent and not wrapped in a scroll area; build() adds it as a hidden tab.
QWidget* SettingsPages::buildRoomPicture(int room) {
    auto* p = new QWidget;
    p->setObjectName(QStringLiteral("ts_hintergrund%1").arg(room));
    p->setWindowTitle(QStringLiteral("Ort %1").arg(room));
    auto* grid = new QGridLayout(p);
    auto* show = new QCheckBox(QStringLiteral("show Graphic %1").arg(room), p);
    show->setObjectName(QStringLiteral("cb_g%1_1").arg(room));
    auto* file = new QLineEdit(p);
    file->setObjectName(QStringLiteral("fe_%1_1").arg(room));
    auto* choose = new QPushButton(QStringLiteral("..."), p);
    choose->setObjectName(QStringLiteral("btn_fe_%1_1").arg(room));
    // The dialog starts from the field's current text. An empty result, from a cancel or from the
    // silent prompter, keeps the path as it was.
    connect(choose, &QPushButton::clicked, this, [file] {
        const QString chosen = Prompter::instance().chooseFile(QString(), file->text(),
                                                               QStringLiteral("Bilder (*.bmp *.jpg *.png)"));
        if (!chosen.isEmpty()) file->setText(chosen);
    });
    grid->addWidget(show, 0, 0, 1, 2);
    grid->addWidget(file, 1, 0);
    grid->addWidget(choose, 1, 1);
    grid->setRowStretch(2, 1);
    return p;
}

// Splits each settings key at its first dot: "ed_firma.Text" gives the component "ed_firma" and
// the property "Text". Keys naming no child of this widget are skipped.
void SettingsPages::bindAll() {
    WindowSettings& s = mainWindowSettings();
    for (const SettingKey& k : s.keys()) {
        const qsizetype dot = k.key.indexOf(QLatin1Char('.'));
        const QString component = k.key.left(dot);
        const QString property = k.key.mid(dot + 1);
        const QString key = k.key;
        QWidget* w = findChild<QWidget*>(component);
        if (!w) continue;
        // The VAT branch comes first: VAT fields are also line edits bound to "Text", and the
        // plain text branch below would store text that is no number.
        if (auto* e = qobject_cast<QLineEdit*>(w); e && component.startsWith(QLatin1String("ed_mwst_"))) {
            bindVatField(e, key);
        } else if (auto* e = qobject_cast<QLineEdit*>(w); e && property == QLatin1String("Text")) {
            connect(e, &QLineEdit::textChanged, this, [this, key](const QString& t) {
                if (!m_loading) mainWindowSettings().setValue(key, t);
            });
        } else if (auto* c = qobject_cast<QCheckBox*>(w); c && property == QLatin1String("Checked")) {
            connect(c, &QCheckBox::toggled, this, [this, key](bool on) {
                if (!m_loading) mainWindowSettings().setValue(key, on);
            });
        } else if (auto* sp = qobject_cast<QSpinBox*>(w); sp && property == QLatin1String("Value")) {
            connect(sp, &QSpinBox::valueChanged, this, [this, key](int v) {
                if (!m_loading) mainWindowSettings().setValue(key, v);
            });
        } else if (auto* box = qobject_cast<QComboBox*>(w); box && box->isEditable()) {
            // The currency: stored and taken over at once.
            connect(box, &QComboBox::currentTextChanged, this, [this, key](const QString& t) {
                if (m_loading) return;
                mainWindowSettings().setValue(key, t);
                AppState::instance().CurrencySymbol = t.trimmed();
            });
        } else if (box && !component.startsWith(QLatin1String("cb_drucker"))) {
            connect(box, &QComboBox::currentTextChanged, this, [this, key](const QString& t) {
                if (!m_loading) mainWindowSettings().setValue(key, t);
            });
        }
    }
    // Runs after every connection exists; the m_loading guard inside keeps the load from storing
    // anything.
    reloadFromSettings();
}

void SettingsPages::bindVatField(QLineEdit* field, const QString& key) {
    auto* hint = findChild<QLabel*>(QStringLiteral("lbl_mwst_keinezahl"));
    // Only text that IsVatRateText accepts is stored. Example: with "20" stored, typing "2x"
    // stores nothing and shows the hint, and "20" remains stored.
    connect(field, &QLineEdit::textChanged, this, [this, hint, key](const QString& t) {
        if (m_loading) return;
        const bool number = IsVatRateText(t);
        if (number) mainWindowSettings().setValue(key, t);
        hint->setVisible(!number);
    });
    // Leaving the field with a text that is no number brings back the value that is still stored.
    connect(field, &QLineEdit::editingFinished, this, [this, field, key] {
        if (IsVatRateText(field->text())) return;
        m_loading = true;
        field->setText(mainWindowSettings().text(key));
        m_loading = false;
    });
}

void SettingsPages::reloadFromSettings() {
    const WindowSettings& s = mainWindowSettings();
    // Held for the whole pass, so every change signal the setters below emit is ignored by the
    // handlers.
    m_loading = true;
    for (const SettingKey& k : s.keys()) {
        const qsizetype dot = k.key.indexOf(QLatin1Char('.'));
        const QString property = k.key.mid(dot + 1);
        QWidget* w = findChild<QWidget*>(k.key.left(dot));
        if (!w) continue;
        if (auto* e = qobject_cast<QLineEdit*>(w); e && property == QLatin1String("Text"))
            e->setText(s.text(k.key));
        else if (auto* c = qobject_cast<QCheckBox*>(w); c && property == QLatin1String("Checked"))
            c->setChecked(s.checked(k.key));
        else if (auto* sp = qobject_cast<QSpinBox*>(w); sp && property == QLatin1String("Value"))
            sp->setValue(s.number(k.key));
        else if (auto* box = qobject_cast<QComboBox*>(w); box && box->isEditable())
            box->setCurrentText(s.text(k.key));
    }
    // Each printer box is refilled from the catalog and the stored printer selected, added in
    // front if the catalog no longer lists it. The paper and bin lists then follow with
    // selectFirst false, keeping their stored choices.
    for (int n = 1; n <= 2; ++n) {
        auto* printer = findChild<QComboBox*>(QStringLiteral("cb_drucker%1").arg(n));
        printer->clear();
        printer->addItems(m_printers.printers());
        selectText(printer, s.text(QStringLiteral("cb_drucker%1.Text").arg(n)));
        fillPrinterChoices(n, false);
    }
    // An id that no button has yields null, and then no language button is checked.
    if (auto* b = findChild<QButtonGroup*>(QStringLiteral("bg_sprache")))
        if (QAbstractButton* rb = b->button(s.number(QStringLiteral("rg_sprache.ItemIndex"))))
            rb->setChecked(true);
    // A hand-edited file may bring a VAT text that is no number: the hint says so at once.
    bool allNumbers = true;
    // The hint shows when any of the four stored rates is no number.
    for (const char* slot : {"a", "b", "c", "d"})
        allNumbers =
            allNumbers && IsVatRateText(s.text(QStringLiteral("ed_mwst_%1.Text").arg(QLatin1String(slot))));
    findChild<QLabel*>(QStringLiteral("lbl_mwst_keinezahl"))->setVisible(!allNumbers);
    m_loading = false;
}

// Fills printer n's paper and bin boxes for the printer currently shown in its printer box.
void SettingsPages::fillPrinterChoices(int n, bool selectFirst) {
    WindowSettings& s = mainWindowSettings();
    const QString printer = findChild<QComboBox*>(QStringLiteral("cb_drucker%1").arg(n))->currentText();
    // The roll heads every paper list: choosing a printer keeps a receipt printer on the roll.
    const std::pair<const char*, QStringList> lists[] = {
        {"cb_papier", PaperChoices(m_printers.papers(printer))}, {"cb_zufuhr", m_printers.bins(printer)}};
    // Saved and restored rather than cleared, so a call from inside reloadFromSettings leaves its
    // guard switched on.
    const bool wasLoading = m_loading;
    m_loading = true;
    for (const auto& [stem, items] : lists) {
        const QString name = QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(n);
        auto* box = findChild<QComboBox*>(name);
        box->clear();
        box->addItems(items);
        const QString key = name + QStringLiteral(".Text");
        // With selectFirst, the first entry is chosen and stored, for example under
        // "cb_papier2.Text". Otherwise the stored text, or the key's default when the stored text
        // is empty, is selected and added if it is missing. An empty list always takes the second
        // path.
        if (selectFirst && box->count() > 0) {
            box->setCurrentIndex(0);
            s.setValue(key, box->currentText());
        } else {
            selectText(box, s.text(key).isEmpty() ? s.defaultValue(key).toString() : s.text(key));
        }
    }
    m_loading = wasLoading;
}

void SettingsPages::languageChosen(int index) {
    // Errors from loading the texts or from translating go to the application's error handler
    // instead of leaving the slot.
    try {
        LoadTexts(index);
        // The object kinds are translated only when the database object exists and is connected.
        if (Tdm_datenbank::exists() && Tdm_datenbank::instance().isConnected())
            TranslateObjectKinds(Tdm_datenbank::instance());
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
}

void SettingsPages::textsLoaded() {
    // The receipt printer's copies label shows the kitchen printer's text.
    auto* from = findChild<QLabel*>(QStringLiteral("lbl_anzahl_2"));
    auto* to = findChild<QLabel*>(QStringLiteral("lbl_anzahl_1"));
    // Copies the text only when both labels are found.
    if (from && to) to->setText(from->text());
}

void SettingsPages::toggleF2() {
    // The owner's tools (the SQL console above all) show only after the owner's PIN, whatever the
    // login option; hiding them asks nothing.
    auto* sql = findChild<QWidget*>(QStringLiteral("pnl_sql"));
    // The PIN is asked only when the console is about to be shown; a refused PIN leaves all three
    // panels as they are.
    if (sql && sql->isHidden() && !AskOwnerPin()) return;
    // Each panel is flipped on its own, so the three stay in step only while they share one state.
    for (const char* name : {"pnl_sql", "pnl_reportdesigner", "pnl_loeschen"})
        if (auto* w = findChild<QWidget*>(QLatin1String(name))) w->setHidden(!w->isHidden());
}

void SettingsPages::toggleF3() {
    for (const char* name : {"cb_veraenderbar", "btn_update"})
        if (auto* w = findChild<QWidget*>(QLatin1String(name))) w->setHidden(!w->isHidden());
}

void SettingsPages::toggleF4() {
    auto* login = findChild<QWidget*>(QStringLiteral("cb_login"));
    // The state of cb_login decides: the three option controls and all room tabs are set to it
    // together, while the tip controls are flipped one by one.
    const bool show = login->isHidden();
    for (const char* name : {"cb_login", "ed_login", "cb_rappernrundung"})
        findChild<QWidget*>(QLatin1String(name))->setVisible(show);
    for (QWidget* p : m_roomPages)
        m_tabs->setTabVisible(m_tabs->indexOf(p), show);
    for (const char* name : {"lbl_itemtip", "ed_itemtip", "lbl_tip", "sp_tip"})
        if (auto* w = findChild<QWidget*>(QLatin1String(name))) w->setHidden(!w->isHidden());
}

void SettingsPages::showFirstPage() {
    // Selects the Diverses tab, the first one added in build().
    m_tabs->setCurrentIndex(0);
}

void SettingsPages::setSpeedUpDate(const QDate& date) {
    // The date field exists from build() on, so findChild finds it.
    findChild<QDateEdit*>(QStringLiteral("dt_beschleunigen"))->setDate(date);
}

void SettingsPages::setMoveDate(const QDate& date) {
    findChild<QDateEdit*>(QStringLiteral("dt_verschieben"))->setDate(date);
}

void SettingsPages::setRoomPictureCaptions(const QStringList& captions) {
    // Stops at the shorter list, so surplus captions are ignored. Each new title renames its tab
    // through the connection made in build().
    for (int i = 0; i < m_roomPages.size() && i < captions.size(); ++i)
        m_roomPages[i]->setWindowTitle(captions[i]);
}
