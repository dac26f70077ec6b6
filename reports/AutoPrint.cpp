#include "AutoPrint.h"

#include "ReportPane.h"

namespace AutoPrint {

void handle(ReportPane& pane, int wParam, const Steps& steps)
{
    struct ClearFlag {
        const Steps& steps;
        ~ClearFlag() { steps.setAutoPrinting(false); }
    } clearFlag{steps};

    if (steps.lastCardForeigner()) {
        steps.setStatusText(QStringLiteral("外国人居留证暂不支持打印"));
        return;
    }
    if (wParam != WParam)
        return;
    QString error;
    if (!steps.moveToHolder(steps.cardNumber(), &error)) {
        // No stored holder with that number: nothing to print. A data set that did not open is told.
        if (!error.isEmpty())
            steps.showError(error);
        return;
    }
    if (!pane.PrintAutomatically())
        steps.setStatusText(QStringLiteral("打印失败，本卡未打印！"));
}

}  // namespace AutoPrint
