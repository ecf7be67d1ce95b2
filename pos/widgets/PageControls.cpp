/*
 * Builders that create a control on a parent with its control name as objectName and its caption
 * as accessible name, and preset what a list page needs. labelFor() and renameByText() keep
 * accessible names in step with the text shown. FormattingDelegate changes only how a cell is
 * drawn (text through the formatter, alignment) and leaves the model's values as they are.
 */
#include "PageControls.h"
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace PageControls {

QAbstractButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(caption);
    b->setMinimumHeight(36);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QCheckBox(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(caption);
    return b;
}

QLineEdit* figure(QWidget* parent, const char* name, const QString& caption) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setAccessibleName(caption);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    // Read-only, but it can take focus by a click, never by Tab.
    e->setFocusPolicy(Qt::ClickFocus);
    return e;
}

QLabel* labelFor(QWidget* control, const QString& caption) {
    auto* l = new QLabel(caption, control->parentWidget());
    // The buddy link lets renameByText() later copy the label's text onto the control.
    l->setBuddy(control);
    control->setAccessibleName(caption);
    return l;
}

void renameByText(QWidget* root) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (!b->text().isEmpty()) b->setAccessibleName(b->text());
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->buddy()) l->buddy()->setAccessibleName(l->text());
}

} // namespace PageControls

QString FormattingDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    // Null values show as empty, so the formatter never sees them; without a formatter the base
    // class formats by locale.
    if (value.isNull()) return {};
    return m_format ? m_format(value) : QStyledItemDelegate::displayText(value, locale);
}

void FormattingDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The given horizontal alignment is combined with vertical centring for every cell.
    option->displayAlignment = m_alignment | Qt::AlignVCenter;
}

QTableView* PageControls::grid(QWidget* parent, const char* name, const QString& caption) {
    auto* v = new QTableView(parent);
    v->setObjectName(QLatin1String(name));
    v->setAccessibleName(caption);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->verticalHeader()->hide();
    v->horizontalHeader()->setStretchLastSection(true);
    return v;
}

QDoubleSpinBox* PageControls::amount(QWidget* parent, const QString& name, const QString& caption) {
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setAccessibleName(caption);
    s->setRange(-999999.99, 999999.99);
    // With decimals above zero, KeypadFilter takes this spin box as a decimal field, and its
    // keypad allows two digits after the comma.
    s->setDecimals(2);
    s->setAlignment(Qt::AlignRight);
    // Typed (or from the keypad), not stepped: the arrows would only narrow the field.
    s->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return s;
}
