// Lays out a till's program folder: folders and, when missing, the delivered databases.
#include "Errors.h"
#include "Schema.h"
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith('-')) {
        QTextStream(stderr) << "usage: zanqvelmora-prepare FOLDER [--empty]\n";
        return 2;
    }
    try {
        const QStringList created = prepareProgramFolder(args.first(), !args.contains(QStringLiteral("--empty")));
        for (const QString& c : created) QTextStream(stdout) << "created " << c << '\n';
    } catch (const PosError& e) {
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
    return 0;
}
