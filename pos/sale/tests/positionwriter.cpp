// Books "20" and an article onto a table again and again, printing the number of rows after every
// commit, until it is killed. Usage: positionwriter DATABASE TABLE
#include "SaleVisit.h"
#include "TablePositions.h"
#include "Tdm_datenbank.h"
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    Tdm_datenbank dm;
    dm.openMain(QString::fromLocal8Bit(argv[1]));
    const int table = atoi(argv[2]);
    TArtikelDatenX article;
    article.Artikel = QStringLiteral("K9");
    article.Name_AR = QStringLiteral("Kill");
    article.Preis = {1, 1, 1, 1, 1, 1};
    SaleVisit visit;
    visit.tableNumberText = QString::number(table);
    visit.begin(QDateTime::currentDateTime());
    TablePositions positions(dm.db());
    positions.open(table);
    for (;;) {
        positions.addArticle(article, QuantityKey::Twenty, 1, visit);
        std::printf("%d\n", int(positions.rows().size()));
        std::fflush(stdout);
    }
}
