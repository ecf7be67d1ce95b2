/*
 * Gives each shell dialog its class name and its caption text from Texts.
 */
#include "WindowShells.h"
#include "Texts.h"

ShellDialog::ShellDialog(const QString& className, const QString& captionKey, QWidget* parent) : QDialog(parent)
{
    setObjectName(className);
    setWindowTitle(Texts::get(captionKey));
}
