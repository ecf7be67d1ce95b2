/*
 * Builds the sale window's six pages in a tab control and sends the Kasse page's requests to
 * handlers here. It also serves as the SaleScreenHost that its own SaleScreen calls back for
 * settings and controls. A visit runs from showEvent, which tells the screen to show, to done,
 * which stores the placement and tells the screen to close before the dialog ends. Switches such
 * as RKSV, KassenSichV and the maximised state persist through saleWindowSettings, keyed by
 * control-style names. Bookings and zero receipts share m_booking_running, so only one runs at a
 * time; a successful one marks the visit booked and accepts the dialog.
 */
#include "Tfrm_barverkauf_g.h"
#include "AppState.h"
#include "ApplicationErrors.h"
#include "FloorPlanLink.h"
#include "FormResizer.h"
#include "GlassButton.h"
#include "Languages.h"
#include "MainWindowSettings.h"
#include "PositionsGrid.h"
#include "ProgramFolder.h"
#include "RksvZeroReceipts.h"
#include "SaleBooking.h"
#include "Tdm_datenbank.h"
#include "Texts.h"
#include "Tfrm_artikeltransfer.h"
#include "Tfrm_kuecheninfo.h"
#include "TrainingMode.h"
#include "Version.h"
#include "VisitTickets.h"
#include "ArtikeljournalPage.h"
#include "DsfinvkExportPanel.h"
#include "KassePage.h"
#include "KassenSichVPage.h"
#include "KassenjournalPage.h"
#include "RksvPage.h"
#include "TagesabrechnungPage.h"
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The size the window is designed for; fonts scale from it.
constexpr QSize kDesignSize(1024, 768);

// The design size, made smaller where the screen is smaller (the window frame included).
QSize fittingSize() {
    // Without a primary screen the full design size is used.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return kDesignSize;
    // Example: an available area of 1280×800 gives room 1272×768 and a size of 1024×768; an area
    // of 1024×600 gives room 1016×568, which bounds both sides, so the result is 1016×568.
    const QSize room = screen->availableGeometry().size() - QSize(8, 32);
    return kDesignSize.boundedTo(room);
}

// Without a created data module the screen receives a default-constructed QSqlDatabase, so the
// window can still be built.
QSqlDatabase tillDatabase() {
    return Tdm_datenbank::exists() ? Tdm_datenbank::instance().db() : QSqlDatabase();
}

// Keys of the stored window settings, named after the controls whose state they keep.
const QString kRksv = QStringLiteral("sw_rksv2017.StateOn");
const QString kKassenSichV = QStringLiteral("sw_kassensichv.StateOn");
const QString kFenster = QStringLiteral("cb_fenster.Checked");
} // namespace

// m_screen is initialised from the till database before the body runs, because KassePage below
// takes it by reference.
Tfrm_barverkauf_g::Tfrm_barverkauf_g(QWidget* parent) : QDialog(parent), m_screen(tillDatabase()) {
    setObjectName(QStringLiteral("Tfrm_barverkauf_g"));
    setWindowTitle(kVersionText);
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pc_main"));
    m_kasse = new KassePage(m_screen, m_pages);
    m_closingPage = new TagesabrechnungPage(m_pages);
    m_cashBookPage = new KassenjournalPage(m_pages);
    m_journalPage = new ArtikeljournalPage(m_pages);
    m_tsePage = new KassenSichVPage(m_pages);
    m_rksvPage = new RksvPage(m_pages);
    // pages() gives the fixed tab order. A page that changes its window title renames its own tab,
    // looked up by indexOf at that moment.
    for (SalePage* page : pages()) {
        m_pages->addTab(page, page->caption());
        connect(page, &QWidget::windowTitleChanged, this,
                [this, page](const QString& title) { m_pages->setTabText(m_pages->indexOf(page), title); });
    }
    layout->addWidget(m_pages);

    // The Kasse page only emits requests; the window's handlers below carry them out.
    connect(m_kasse, &KassePage::closeRequested, this, &Tfrm_barverkauf_g::btn_schliessenClick);
    connect(m_kasse, &KassePage::helpRequested, this, &Tfrm_barverkauf_g::btn_hilfeClick);
    connect(m_kasse, &KassePage::articleEditorRequested, this, &Tfrm_barverkauf_g::btn_artikelClick);
    connect(m_kasse, &KassePage::transferRequested, this, &Tfrm_barverkauf_g::btn_transferClick);
    connect(m_kasse, &KassePage::kitchenNoteRequested, this, &Tfrm_barverkauf_g::btn_kuecheninfoClick);
    connect(m_kasse, &KassePage::bookingRequested, this, &Tfrm_barverkauf_g::btn_speichernClick);
    connect(m_kasse, &KassePage::zeroReceiptsRequested, this, &Tfrm_barverkauf_g::btn_nullbelegeClick);
    // The tax-office export goes straight to the closing page, not through a handler of this
    // window.
    connect(m_kasse, &KassePage::taxOfficeExportRequested, m_closingPage,
            &TagesabrechnungPage::btn_finanzamtClick);
    // The DSFinV-K export reads the closing page's register filter each time it calls this
    // callback.
    m_tsePage->dsfinvkExport()->setRegisterFilterSource([this] { return m_closingPage->registerFilter(); });
    registerGridTitles(m_kasse->grid()->positionsModel(), GridTitles::salePositions);

    // The initial resize comes before the resizer captures the built controls against kDesignSize,
    // from which later window sizes scale.
    resize(fittingSize());
    m_resizer = new FormResizer(this, kDesignSize);
    m_resizer->captureDesign();
    // The window sees keys before its controls.
    qApp->installEventFilter(this);
}

Tfrm_barverkauf_g::~Tfrm_barverkauf_g() = default;

// The order used for the tabs and for every loop over the pages; Kasse comes first.
QList<SalePage*> Tfrm_barverkauf_g::pages() const {
    return {m_kasse, m_closingPage, m_cashBookPage, m_journalPage, m_tsePage, m_rksvPage};
}

void Tfrm_barverkauf_g::setTransferWindow(Tfrm_artikeltransfer* window) {
    m_transfer = window;
}

// Sets the screen's table, then refreshes the Kasse page's label and hidden table number from the
// visit.
void Tfrm_barverkauf_g::setTable(int tableNumber, const QString& title) {
    m_screen.setTable(tableNumber, title);
    m_kasse->showTable();
}

int Tfrm_barverkauf_g::tableNumber() const {
    // Zero when the visit has no table.
    return m_screen.visit().table().value_or(0);
}

void Tfrm_barverkauf_g::prepare() {
    // The stored geometry wins. When none is stored or restoreGeometry refuses it, the window
    // takes the fitting size at the top-left of the primary screen's available area.
    const QByteArray placement = saleWindowSettings().placement();
    if (placement.isEmpty() || !restoreGeometry(placement)) {
        resize(fittingSize());
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().topLeft());
    }
}

void Tfrm_barverkauf_g::loadButtonPictures() {
    m_kasse->loadButtonPictures();
}

void Tfrm_barverkauf_g::resetCardReaderState() {
    // The certificate texts and the card-reader label live on the Austrian page, which sets them.
}

// ---- Showing and closing -------------------------------------------------------------------------

void Tfrm_barverkauf_g::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return; // restored from minimised: the visit goes on
    // A show that the program starts (not a spontaneous one) begins a visit: the label is
    // refreshed, then the screen opens the visit. Errors are reported and the window stays shown.
    m_kasse->showTable();
    try {
        m_screen.show(*this);
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
}

void Tfrm_barverkauf_g::storeWindowState() {
    // Stored before the closing steps, so the maximised flag and geometry outlive the window;
    // prepare and showSalePage read them back.
    saleWindowSettings().setValue(kFenster, isMaximized());
    saleWindowSettings().setPlacement(saveGeometry());
}

void Tfrm_barverkauf_g::done(int result) {
    // A re-entered call from inside the closing steps, or a call on a hidden window, goes straight
    // to QDialog. This way the closing steps run once per closing of a visible window.
    if (m_closing || !isVisible()) return QDialog::done(result);
    m_closing = true;
    storeWindowState();
    try {
        m_screen.close(*this);
    } catch (const std::exception& e) {
        // A failed order log ends the closing steps; the window closes all the same.
        HandleApplicationError(e);
    }
    // m_closing is cleared only after QDialog::done, so a done() reached while the dialog hides
    // passes straight through.
    QDialog::done(result);
    m_closing = false;
}

bool Tfrm_barverkauf_g::rksvMode() const {
    return saleWindowSettings().checked(kRksv);
}

void Tfrm_barverkauf_g::switchRksvOn() {
    // Persists the switch, so later calls to rksvMode return true.
    saleWindowSettings().setValue(kRksv, true);
}

void Tfrm_barverkauf_g::showTillId(const QString& tillId) {
    saleWindowSettings().setValue(QStringLiteral("ed_kassenID.Text"), tillId);
}

bool Tfrm_barverkauf_g::kassenSichVMode() const {
    return saleWindowSettings().checked(kKassenSichV);
}

bool Tfrm_barverkauf_g::showArticlePictures() const {
    return saleWindowSettings().checked(QStringLiteral("cb_artikelbilder.Checked"));
}

bool Tfrm_barverkauf_g::printKitchenTickets() const {
    return saleWindowSettings().checked(QStringLiteral("cb_kuechenbon.Checked"));
}

bool Tfrm_barverkauf_g::printBarTickets() const {
    return saleWindowSettings().checked(QStringLiteral("cb_schankbon.Checked"));
}

void Tfrm_barverkauf_g::showRksvButtons(bool shown) {
    m_kasse->showRksvButtons(shown);
}

void Tfrm_barverkauf_g::prepareControls() {
    // Runs when a visit opens. The note button takes its localised caption, every page learns of
    // the visit, the booking buttons are enabled and the editor button is shown.
    if (auto* note = m_kasse->findChild<GlassButton*>(QStringLiteral("btn_kuecheninfo")))
        note->setCaption(Texts::get(QStringLiteral("sko_23")));
    for (SalePage* page : pages())
        page->visitShown();
    m_kasse->setBookingButtonsEnabled(true);
    if (auto* editor = m_kasse->findChild<GlassButton*>(QStringLiteral("btn_artikel"))) editor->show();
}

void Tfrm_barverkauf_g::showSalePage() {
    m_pages->setCurrentWidget(m_kasse);
    // Re-applies the maximised state stored by storeWindowState, keeping the other window-state
    // bits.
    if (saleWindowSettings().checked(kFenster)) setWindowState(windowState() | Qt::WindowMaximized);
}

void Tfrm_barverkauf_g::focusPositions() {
    // Any std::exception thrown while moving the focus ends here without a message.
    try {
        m_kasse->focusPositions();
    } catch (const std::exception&) {
    }
}

void Tfrm_barverkauf_g::setCurrencyFormat(const QString& currency) {
    for (SalePage* page : pages())
        page->setCurrencyFormat(currency);
}

void Tfrm_barverkauf_g::closePageDatasets() {
    // Every page but Kasse closes its data for the end of the visit.
    for (SalePage* page : pages())
        if (page != m_kasse) page->visitClosing();
}

void Tfrm_barverkauf_g::refreshTableObject(int table) {
    // Without a floor-plan link nothing is refreshed.
    if (m_link) m_link->refreshTableObject(table);
}

// ---- Handlers ------------------------------------------------------------------------------------

void Tfrm_barverkauf_g::btn_schliessenClick() {
    // QDialog turns a close of the visible window into reject(), which reaches done() and its
    // closing steps.
    close();
}

void Tfrm_barverkauf_g::btn_hilfeClick() {
    // Opens index.html in the current language's help folder below the program folder, with the
    // system's handler for local files.
    const QString folder = helpFolder(AppState::instance().LanguageIndex);
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(ProgramFolder::file(folder + QStringLiteral("/index.html"))));
}

void Tfrm_barverkauf_g::btn_artikelClick() {
    // The editor runs modally when one is set. Afterwards the screen reloads the button layout,
    // whatever the editor's result and also when no editor is set.
    if (m_editor) m_editor->exec();
    try {
        m_screen.buttonLayoutChanged();
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
}

void Tfrm_barverkauf_g::btn_transferClick() {
    // Does nothing when the screen refuses a transfer, or when the transfer window is unset or
    // already destroyed (the QPointer is then null).
    if (!m_screen.transferPossible() || !m_transfer) return;
    m_transfer->openFor(m_screen, m_link);
}

void Tfrm_barverkauf_g::btn_kuecheninfoClick() {
    if (!m_screen.kitchenNotePossible()) return;
    // The current position is copied before the note window opens. A missing floor-plan link gives
    // an empty close caption, for which the note window uses its own default.
    const Position p = *m_screen.positions().current();
    Tfrm_kuecheninfo::showFor(m_screen.positions(), p, m_link ? m_link->closeCaption() : QString(), this);
}

void Tfrm_barverkauf_g::btn_speichernClick(const BookingButton& button) {
    // Booking the marked positions for the pressed button: numbering, receipt rows, the fiscal step,
    // printing, removal of the settled quantities and the cash book are the booking's work
    // (SaleBooking). A successful booking ends the visit with the booked flag; what it settled of the
    // visit's order still goes to kitchen and bar when the window closes.
    // A second tap while a booking runs (a print or an outside program spins the event loop) does
    // nothing: the handler is not re-entered and the controls stay disabled until it ends.
    if (!m_booking || m_booking_running) return;
    // Whether BookVisit returns or throws, the flag and the disabled controls are restored in the
    // same way below.
    m_booking_running = true;
    m_kasse->setBookingButtonsEnabled(false);
    // All pages are disabled, not only the booking buttons, so no tab can be used during the
    // booking.
    m_pages->setEnabled(false);
    bool booked = false;
    try {
        booked = BookVisit(*m_booking, button, m_screen);
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
    m_pages->setEnabled(true);
    m_kasse->setBookingButtonsEnabled(true);
    m_booking_running = false;
    // Only a successful booking marks the visit booked. accept() then runs done(), with the
    // visit's closing steps.
    if (booked) {
        m_screen.setBooked();
        accept();
    }
}

namespace {
// The table served by the window as the zero receipts need it: its positions, one more special
// article, and the cash booking of the table.
class ZeroReceiptTable : public RksvZeroReceiptHost {
public:
    // Holds references only; it lives for a single runZeroReceipts call.
    ZeroReceiptTable(SaleScreen& screen, SaleBooking& booking) : m_screen(screen), m_booking(booking) {}
    void setKassenIdEnabled(bool) override {}
    bool tableHasPositions() override { return !m_screen.positions().isEmpty(); }
    std::optional<RksvZeroKind> chooseKind() override { return std::nullopt; }
    // Adds the article as a new position with the table's next position number and a quantity of
    // 1, both ordered and to settle. It is stamped with the visit's time. The positions are then
    // reopened so the grid shows the new row.
    void appendPosition(const ArticleRecord& article) override {
        TablePositions& positions = m_screen.positions();
        Tdm_barverkaeufe_g data(positions.database());
        Position p;
        p.Tischnummer = positions.table();
        p.Position_X = data.nextPositionNumber(p.Tischnummer);
        p.Artikel = article.Artikel;
        p.ArtikelName = article.Name_AR;
        p.Einheit = article.Einheit;
        p.Angestellter = QStringLiteral("zanqPro");
        p.Menge = 1;
        p.MengeAbrechnen = 1;
        p.MWSTSatz = article.MWST;
        p.IstKuechenArtikel = article.IstKuechenArtikel;
        p.IstSchankArtikel = article.IstSchankArtikel;
        p.ZeitStempel = m_screen.visit().visitTime;
        p.ZeitStempelString = m_screen.visit().visitStamp;
        p.Markierung = QStringLiteral("N");
        data.insertPosition(p);
        positions.reopen();
    }
    bool book() override {
        // The register's special receipts are real receipts, whatever the training switch says.
        const TrainingMode::Pause realReceipt;
        // Books through the first entry of kBookingButtons, the same path that booking button
        // takes.
        return m_booking.book(kBookingButtons[0], m_screen);
    }

private:
    SaleScreen& m_screen;
    SaleBooking& m_booking;
};
} // namespace

void Tfrm_barverkauf_g::btn_nullbelegeClick() {
    // Shares the running flag with btn_speichernClick, so neither starts while the other runs.
    // Unlike a booking, the pages stay enabled here.
    if (!m_booking || m_booking_running || !m_rksvPage) return;
    m_booking_running = true;
    m_kasse->setBookingButtonsEnabled(false);
    bool booked = false;
    try {
        ZeroReceiptTable table(m_screen, *m_booking);
        booked = m_rksvPage->runZeroReceipts(table);
    } catch (const std::exception& e) {
        HandleApplicationError(e);
    }
    m_kasse->setBookingButtonsEnabled(true);
    m_booking_running = false;
    // As with a booking, success marks the visit booked and closes the window through accept().
    if (booked) {
        m_screen.setBooked();
        accept();
    }
}

// ---- Keyboard ------------------------------------------------------------------------------------

bool Tfrm_barverkauf_g::handleKey(QKeyEvent* event) {
    // Any modifiers other than Shift alone, Shift+Ctrl included for example, leave the key to the
    // focused control.
    if (event->modifiers() != Qt::ShiftModifier) return false;
    // F2 acts on press. F3 acts on release and ignores auto-repeat, so holding Shift+F3 toggles
    // the cash-book switch only once.
    if (event->type() == QEvent::KeyPress && event->key() == Qt::Key_F2) {
        m_tsePage->revealTseSettings();
        return true;
    }
    if (event->type() == QEvent::KeyRelease && event->key() == Qt::Key_F3 && !event->isAutoRepeat()) {
        m_cashBookPage->toggleCashBookSwitch();
        return true;
    }
    return false;
}

bool Tfrm_barverkauf_g::eventFilter(QObject* watched, QEvent* event) {
    // Key events for widgets of this window are checked here before the widgets see them. Events
    // for the window itself are left to keyPressEvent and keyReleaseEvent, so no key is handled
    // twice.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched != this) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        // Widgets in other windows, such as an open note or transfer dialog, are skipped because
        // their window() is not this one.
        if (widget && widget->window() == this && handleKey(static_cast<QKeyEvent*>(event))) return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrm_barverkauf_g::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) QDialog::keyPressEvent(event);
}

void Tfrm_barverkauf_g::keyReleaseEvent(QKeyEvent* event) {
    if (!handleKey(event)) QDialog::keyReleaseEvent(event);
}
