// The worksheet opened by a real spreadsheet program: LibreOffice converts it to CSV headless and
// the cells must come back as written.
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "HolderExport.h"
#include "QueryDataSet.h"
#include "QueryFixture.h"
#include "TDS2Excel.h"

class SheetInSpreadsheetTest : public QObject {
    Q_OBJECT
private slots:
    void cellsReadBack()
    {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
        if (office.isEmpty())
            QSKIP("libreoffice is not installed (package libreoffice-calc-nogui)");
        QueryFixture db;
        Holder a = makeHolder(QStringLiteral("110101198001010001"), QStringLiteral("张三"));
        a.address = QStringLiteral("北京市东城区景山前街4号");
        db.addHolder(a);
        Holder b = makeHolder(QStringLiteral("11010119800101002X"), QStringLiteral("Anne"));
        b.englishName = QStringLiteral("ANNE, \"SMITH\"");
        b.nation = QStringLiteral("加拿大/CAN");
        db.addHolder(b);
        db.addCheck(a.number, QStringLiteral("2013-08-28 09:10:11"));

        QueryDataSet out(QStringLiteral("Qout"));
        out.attach(RecordSource::ofConnection(QString::fromLatin1(QueryFixture::Connection)));
        out.setQuery(RecordQuery::holderExport());
        QVERIFY(out.open());
        QTemporaryDir dir;
        const QString sheet = dir.filePath(QStringLiteral("ID130829.XLS"));
        QVERIFY(TDS2Excel(&out).SaveSheetWithCaptions(sheet, HolderExport::captions()));

        QProcess lo;
        lo.setProcessEnvironment([&] {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), dir.path()); // a profile of its own
            // a sheet without code page is read in the code page of the locale, as on a Chinese desktop
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8"));
            env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
            return env;
        }());
        // 76: UTF-8 output; the sheet's texts are read as the Chinese code page it was written in
        lo.start(office, {QStringLiteral("--headless"), QStringLiteral("--infilter=MS Excel 97"),
                          QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                          QStringLiteral("--outdir"), dir.path(), sheet});
        QVERIFY(lo.waitForFinished(120000));
        QFile csv(dir.filePath(QStringLiteral("ID130829.csv")));
        QVERIFY2(csv.open(QIODevice::ReadOnly), lo.readAllStandardError().constData());
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].trimmed(), HolderExport::captions().join(u','));
        QVERIFY2(
            lines[1].startsWith(QStringLiteral("110101198001010001,张三,,男,汉族,1980-01-01,北京市东城区景山前街4号")),
            qPrintable(lines[1]));
        QVERIFY2(lines[1].contains(QStringLiteral(",2013-08-28 09:10:11,")), qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("11010119800101002X,Anne,\"ANNE, \"\"SMITH\"\"\",男")),
                 qPrintable(lines[2]));
        QVERIFY2(lines[2].trimmed().endsWith(QStringLiteral(",,加拿大/CAN")), qPrintable(lines[2]));
    }
};

QTEST_GUILESS_MAIN(SheetInSpreadsheetTest)
#include "SheetInSpreadsheetTest.moc"
