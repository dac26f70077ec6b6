#pragma once
#include <QString>

#include <exception>

// The program's general error handling: a failure that escapes an event handler is shown in a
// message box with its own text (caption: the application title, error icon), and the program
// goes on.
void ShowGeneralError(const QString& text);

// Runs f; a failure it raises ends it there and goes to the general error handling.
// True when f ran to its end.
template <class F> bool RunGuarded(F&& f)
{
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        ShowGeneralError(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowGeneralError(QStringLiteral("Unknown failure"));
    }
    return false;
}
