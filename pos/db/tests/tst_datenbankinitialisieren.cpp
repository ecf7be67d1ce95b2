#include "Maintenance.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include "Tfrm_datenbankinitialisieren.h"
#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

class TestDatenbankinitialisieren : public QObject {
    Q_OBJECT

    int count(Tdm_datenbank& dm, const char* table) {
        return Sql::scalar(dm.db(), QStringLiteral("select count(*) from ") + QLatin1String(table)).toInt();
    }
    static QCheckBox* done(QWidget& w, const char* name) {
        return w.findChild<QCheckBox*>(QLatin1String(name));
    }
    static void click(QWidget& w, const char* name) {
        auto* b = w.findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(b, name);
        b->click();
    }

private Q_SLOTS:
    void aStepButtonTicksItsBoxOnlyWhenItRan_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void aStepButtonTicksItsBoxOnlyWhenItRan() {
        QFETCH(bool, yes);
        TempProgramFolder folder;
        Tdm_datenbank dm;
        dm.openMain();
        const int articles = count(dm, "Artikelstamm");
        QVERIFY(articles > 0);
        ScriptedPrompter prompter;
        prompter.expectConfirm(yes);
        if (yes) prompter.expectMessage();
        Tfrm_datenbankinitialisieren dialog(dm, false);
        click(dialog, "btn_artikel");
        QVERIFY(prompter.unexpected().isEmpty());
        QCOMPARE(done(dialog, "cb_artikel")->isChecked(), yes);
        QCOMPARE(count(dm, "Artikelstamm"), yes ? 0 : articles);
        QVERIFY(!done(dialog, "cb_barverkaeufe")->isChecked());
    }

    void allDataTicksEveryBox() {
        TempProgramFolder folder;
        Tdm_datenbank dm;
        dm.openMain();
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        Tfrm_datenbankinitialisieren dialog(dm, false);
        click(dialog, "btn_allesloeschen");
        QVERIFY(prompter.unexpected().isEmpty());
        for (const char* c : {"cb_barverkaeufe", "cb_statistiken", "cb_kunden", "cb_artikel",
                              "cb_lieferanten", "cb_nummernkreise"})
            QVERIFY2(done(dialog, c)->isChecked(), c);
        QCOMPARE(count(dm, "Artikelgruppen"), 1);
    }

    void receiptsStayInAFiscalMode() {
        TempProgramFolder folder;
        Tdm_datenbank dm;
        dm.openMain();
        Sql::run(dm.db(),
                 QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen) values (1)"));
        ScriptedPrompter prompter;
        prompter.expectMessage();
        Tfrm_datenbankinitialisieren dialog(dm, true);
        click(dialog, "btn_barverkaeufe");
        QCOMPARE(prompter.shown(), QStringList{DatabaseMaintenance::FiscalRefusal});
        QVERIFY(!done(dialog, "cb_barverkaeufe")->isChecked());
        QCOMPARE(count(dm, "BarverkaeufeGastro"), 1);
    }
};

QTEST_MAIN(TestDatenbankinitialisieren)
#include "tst_datenbankinitialisieren.moc"
