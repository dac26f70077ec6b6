// The product's message boxes: owned by the main window, the program's line break shown as one,
// and the program's topmost windows lowered while the box is up and put back on top afterwards.
#include "ui/QtDialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void boxOverTopmostWindows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("icon");
        QTest::newRow("line break of the program") << QStringLiteral("连接失败！\n\r请检查原因后重试！")
                                                   << QStringLiteral("连接失败！\n请检查原因后重试！")
                                                   << int(QMessageBox::Warning);
        QTest::newRow("one line") << QStringLiteral("设置成功。") << QStringLiteral("设置成功。")
                                  << int(QMessageBox::NoIcon);
    }
    void boxOverTopmostWindows()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(int, icon);
        QWidget main;
        main.setWindowTitle(QStringLiteral("main"));
        main.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QtDialogs::setOwner(&main);

        struct Seen {
            QString text, caption;
            int icon = -1;
            QWidget* parent = nullptr;
            bool mainOnTop = true;
        } seen;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = {box->text(), box->windowTitle(), int(box->icon()), box->parentWidget(),
                    main.windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
            box->button(QMessageBox::Ok)->click();
        });
        QtDialogs dialogs;
        const Dialogs::Icon given = icon == QMessageBox::Warning ? Dialogs::Icon::Warning : Dialogs::Icon::None;
        QCOMPARE(dialogs.messageBox(text, QStringLiteral("提示信息"), given), int(Dialogs::Ok));
        QtDialogs::setOwner(nullptr);

        QCOMPARE(seen.text, shown);
        QCOMPARE(seen.caption, QStringLiteral("提示信息"));
        QCOMPARE(seen.icon, icon);
        QCOMPARE(seen.parent, &main);
        QVERIFY(!seen.mainOnTop);  // lowered while the box was up
        QVERIFY(main.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(main.isVisible());
    }
};

QTEST_MAIN(MessageBoxTest)
#include "tst_message_boxes.moc"
