// The product's message boxes: owned by the main window (or by the dialog they are shown from),
// the program's line break shown as one, and the program's topmost windows lowered while the box
// is up and put back on top afterwards, in place: a dialog beneath the box keeps its native window
// and goes on running. Where the file dialogs open.
#include "ui/QtDialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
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
        QTest::newRow("line break of the program")
            << QStringLiteral("连接失败！\n\r请检查原因后重试！") << QStringLiteral("连接失败！\n请检查原因后重试！")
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

    // The setup dialog's flow: a topmost modal dialog shows a box, the operator answers it, then
    // goes on in the dialog and closes it with its own button.
    void boxFromTopmostDialogLeavesItRunning()
    {
        QWidget main;
        main.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QtDialogs::setOwner(&main);
        QDialog setup(&main);
        setup.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        auto* edit = new QLineEdit(&setup);

        struct Seen {
            WId before = 0, during = 0, after = 0;
            QWidget* boxParent = nullptr;
            bool setupOnTopDuring = true, stillModalAfter = false;
            int answer = 0;
        } seen;
        QTimer::singleShot(0, this, [&] {
            seen.before = setup.winId();
            QTimer::singleShot(0, this, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                seen.boxParent = box->parentWidget();
                seen.during = setup.winId();
                seen.setupOnTopDuring = setup.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                box->button(QMessageBox::Ok)->click();
            });
            QtDialogs dialogs;
            seen.answer = dialogs.messageBox(QStringLiteral("自动清除时间不能为零！"), QStringLiteral("提示信息"),
                                             Dialogs::Icon::Warning);
            // Back in the dialog: it still runs, and takes the operator's typing.
            QTimer::singleShot(0, this, [&] {
                seen.after = setup.winId();
                seen.stillModalAfter = QApplication::activeModalWidget() == &setup && setup.isVisible();
                QTest::keyClicks(edit, QStringLiteral("c:/bk.jpg"));
                setup.accept();
            });
        });
        const int result = setup.exec();
        QtDialogs::setOwner(nullptr);

        QCOMPARE(seen.answer, int(Dialogs::Ok));
        QCOMPARE(seen.boxParent, &setup);
        QVERIFY(!seen.setupOnTopDuring);
        QCOMPARE(seen.during, seen.before);  // never re-created
        QCOMPARE(seen.after, seen.before);
        QVERIFY(seen.stillModalAfter);
        QCOMPARE(result, int(QDialog::Accepted));  // ended by its own button, not by the box
        QCOMPARE(edit->text(), QStringLiteral("c:/bk.jpg"));
        QVERIFY(setup.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(main.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // A short message under a longer caption: the box is wide enough for the window manager to
    // write the whole caption beside its title bar's icon and buttons (it showed "中心…库").
    void captionFitsTheTitleBar_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("central connection test") << QStringLiteral("中心数据库") << QStringLiteral("中心库连接成功");
        QTest::newRow("notice") << QStringLiteral("提示信息") << QStringLiteral("设置成功。");
        QTest::newRow("one character") << QStringLiteral("警告信息") << QStringLiteral("是");
    }
    void captionFitsTheTitleBar()
    {
        QFETCH(QString, caption);
        QFETCH(QString, text);
        int width = 0;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            width = box->width();
            box->button(QMessageBox::Ok)->click();
        });
        QtDialogs dialogs;
        dialogs.messageBox(text, caption, Dialogs::Icon::Information);
        QFont bold = QApplication::font("QMessageBox");
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const int needed = metrics.horizontalAdvance(caption) + QtDialogs::TitleBarRoomLines * metrics.height();
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 pixels wide, %2 needed").arg(width).arg(needed)));
    }

    void fileDialogsStartInAFolderOfTheUser_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("usedBefore");
        QTest::addColumn<QString>("expected");  // "dir", "last" or "documents"
        QTest::newRow("named folder") << QStringLiteral("dir") << true << QStringLiteral("dir");
        QTest::newRow("none, nothing used yet") << QString() << false << QStringLiteral("documents");
        QTest::newRow("root, nothing used yet") << QStringLiteral("/") << false << QStringLiteral("documents");
        QTest::newRow("none, a folder used") << QString() << true << QStringLiteral("last");
        QTest::newRow("missing folder") << QStringLiteral("missing") << true << QStringLiteral("last");
    }
    void fileDialogsStartInAFolderOfTheUser()
    {
        QFETCH(QString, asked);
        QFETCH(bool, usedBefore);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("dir")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("last")));
        QtDialogs::rememberFolder(usedBefore ? home.filePath(QStringLiteral("last")) : QString());
        QString dir = asked;
        if (asked == QLatin1String("dir") || asked == QLatin1String("missing"))
            dir = home.filePath(asked);
        const QString start = QtDialogs::startFolder(dir);
        if (expected == QLatin1String("documents")) {
            const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            QCOMPARE(start, QFileInfo(docs).isDir() ? docs : QDir::homePath());
        } else {
            QCOMPARE(start, home.filePath(expected));
        }
        QVERIFY(start != QLatin1String("/"));
        QtDialogs::rememberFolder(QString());
    }
};

QTEST_MAIN(MessageBoxTest)
#include "tst_message_boxes.moc"
