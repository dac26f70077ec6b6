#pragma once
#include <QApplication>

/// The program's application object: a failure that escapes any event handler ends that handler
/// and is shown by the general error handling instead of ending the program.
class ProgramApplication final : public QApplication {
public:
    ProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};
