// A stand-in for the counter software: one window with two edit boxes at fixed places. It answers
// "dump" on stdin with its boxes' texts, one "name=" and one "id=" line, and prints them on exit.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("柜台业务系统"));
    window.setGeometry(20, 20, 400, 200);
    auto* name = new QLineEdit(&window);
    name->setObjectName(QStringLiteral("nameBox"));
    name->setGeometry(20, 20, 200, 24);
    auto* id = new QLineEdit(&window);
    id->setObjectName(QStringLiteral("idBox"));
    id->setGeometry(20, 60, 200, 24);

    auto dump = [&] {
        std::printf("name=%s\nid=%s\n", name->text().toUtf8().constData(), id->text().toUtf8().constData());
        std::fflush(stdout);
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0 || QByteArray(line).startsWith("quit")) {
            input.setEnabled(false);
            app.quit();
        } else if (QByteArray(line).startsWith("dump")) {
            dump();
        }
    });
    window.show();
    QTimer::singleShot(0, [] {
        std::printf("READY\n");
        std::fflush(stdout);
    });
    const int rc = app.exec();
    dump();
    return rc;
}
