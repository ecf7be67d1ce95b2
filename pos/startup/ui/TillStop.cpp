#include "TillStop.h"
#include "AppState.h"
#include "Logging.h"
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {
// Closes a modal dialog as soon as it shows, once a stop was asked for.
class ModalCloser : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && AppState::instance().stopRequested) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog && dialog->isModal()) {
                qCInfo(lcApp) << "stopping: closing" << dialog->metaObject()->className()
                              << dialog->objectName();
                QTimer::singleShot(0, dialog, &QDialog::reject);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void CloseModalWindows() {
    // Closing one can close or open another: collect first, reject those still open.
    QList<QPointer<QDialog>> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->isModal()) open << d;
    for (const QPointer<QDialog>& d : open)
        if (d && d->isVisible()) {
            qCInfo(lcApp) << "stopping: closing" << d->metaObject()->className() << d->objectName();
            d->reject();
        }
}

void RequestStop() {
    AppState& app = AppState::instance();
    if (app.stopRequested) {
        qCInfo(lcApp) << "stop already under way";
        return;
    }
    app.stopRequested = true;
    qCInfo(lcApp) << "stop requested";
    if (auto* qapp = qobject_cast<QApplication*>(QCoreApplication::instance()))
        qapp->installEventFilter(new ModalCloser(qapp));
    CloseModalWindows();
    // Every running loop ends once its current event is handled; loops started from now on end at
    // once, until the main loop has returned to its caller.
    QCoreApplication::exit(0);
}
