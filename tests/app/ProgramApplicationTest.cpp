// Qt's own texts in the program's dialogs are Chinese whatever the machine's locale.
#include "ProgramApplication.h"

#include <QAbstractFileIconProvider>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class ProgramApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void qtTextsAreChinese();
};

void ProgramApplicationTest::qtTextsAreChinese()
{
    QVERIFY2(ProgramApplication::installChineseTranslations(), "no Chinese translation of Qt installed");
    // A message box's button, from Qt's translation.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    // The file dialog's type column, which Qt's translation lacks.
    QTemporaryDir dir;
    QCOMPARE(QAbstractFileIconProvider().type(QFileInfo(dir.path())), QStringLiteral("文件夹"));
}

QTEST_MAIN(ProgramApplicationTest)
#include "ProgramApplicationTest.moc"
