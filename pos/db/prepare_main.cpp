// Lays out a till's program folder: folders and, when missing, the delivered databases. With
// ZANQVELMORA_DATABASE naming a PostgreSQL database, the main schema goes there when it is empty.
#include "DatabaseTarget.h"
#include "Errors.h"
#include "Schema.h"
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith('-')) {
        QTextStream(stderr) << "usage: zanqvelmora-prepare FOLDER [--empty]\n";
        return 2;
    }
    try {
        const DatabaseTarget target = DatabaseTarget::fromEnvironment(QString());
        const QStringList created =
            prepareProgramFolder(args.first(), !args.contains(QStringLiteral("--empty")), target);
        for (const QString& c : created)
            QTextStream(stdout) << "created "
                                << (target.isPostgres() && c == QLatin1String("ZanqVelmora.mdb")
                                        ? target.describe()
                                        : c)
                                << '\n';
        if (target.isPostgres() && !created.contains(QStringLiteral("ZanqVelmora.mdb")))
            QTextStream(stdout) << "kept " << target.describe() << " (it holds tables)\n";
    } catch (const PosError& e) {
        QTextStream(stderr) << e.message() << '\n';
        return 1;
    }
    return 0;
}
