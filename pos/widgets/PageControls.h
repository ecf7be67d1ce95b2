#pragma once
#include <QString>
#include <QStyledItemDelegate>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QTableView;
class QWidget;

// Small builders for the controls of the sale window's list pages. Every control gets its control
// name as objectName and its caption as accessible name, so automation finds it by what it shows.
namespace PageControls {
QAbstractButton* button(QWidget* parent, const char* name, const QString& caption);
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption);
// A read-only field for a figure, its accessible name its caption.
QLineEdit* figure(QWidget* parent, const char* name, const QString& caption);
// A list of whole rows, one selected at a time, not editable.
QTableView* grid(QWidget* parent, const char* name, const QString& caption);
// An amount typed in (or from the keypad), two decimals, without step arrows.
QDoubleSpinBox* amount(QWidget* parent, const QString& name, const QString& caption);
// A label naming a control: the control's accessible name follows the label's text.
QLabel* labelFor(QWidget* control, const QString& caption);
// After a language load: every button and check box below root is named by its text again.
void renameByText(QWidget* root);
} // namespace PageControls

// Shows the values of some columns through a formatter (amounts, dates); the model keeps the raw
// values, so sorting and exports see numbers.
class FormattingDelegate : public QStyledItemDelegate {
public:
    using Formatter = std::function<QString(const QVariant&)>;
    explicit FormattingDelegate(Formatter format, Qt::Alignment alignment, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), m_format(std::move(format)), m_alignment(alignment) {}
    QString displayText(const QVariant& value, const QLocale& locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    Formatter m_format;
    Qt::Alignment m_alignment;
};
