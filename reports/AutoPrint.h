#pragma once
#include <QString>
#include <functional>

class ReportPane;

// The main window's handler of the automatic-print message, posted (never sent) after a read was
// stored while bAutoPrint is on.
namespace AutoPrint {
inline constexpr int WM_AUTOPRINT = 1024 + 201;
inline constexpr int WParam = 1;
inline constexpr int LParam = 2;

struct Steps {
    std::function<bool()> lastCardForeigner = [] { return false; };
    std::function<void(const QString&)> setStatusText = [](const QString&) {};  // txtCard
    std::function<QString()> cardNumber = [] { return QString(); };             // esID
    // Opens the query window's holder and check data sets when closed and moves to the row of the
    // card number (letter case ignored); false when no row has it, or (with error set) when the
    // data sets did not open.
    std::function<bool(const QString& cardNumber, QString* error)> moveToHolder = [](const QString&, QString*) {
        return false;
    };
    std::function<void(const QString&)> showError = [](const QString&) {};  // the general error box
    std::function<void(bool)> setAutoPrinting = [](bool) {};
};

// Prints the card just read with the current template; a foreigner's card prints nothing.
// AutoPrinting is false afterwards in every case.
void handle(ReportPane& pane, int wParam, const Steps& steps);
}  // namespace AutoPrint
