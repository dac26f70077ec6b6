#pragma once
#include <QString>
#include <QStringList>

class TFreport;

// The query window's two export commands: holders to an XML record set or a worksheet (导出), and
// the stored photos to JPEG files (照片). Dialogs go through the Dialogs seam; errors the window's
// general error handling shows go out through TFreport::generalError.
namespace HolderExport {
extern const QString ExportSelect;
QStringList captions();

// The export statement over the view with an SQL condition of the caller's (the bench picks a
// range of card numbers this way). The window does not use it for the list's filter: it
// opens ExportSelect and lets the filter layer choose the rows, as it does for the list.
QString exportStatement(const QString& sqlCondition);

void ToolButton10Click(TFreport& window);
void ToolButton14Click(TFreport& window);

// Said instead of writing a worksheet whose rows the 16-bit row counter cannot address.
extern const QString TooManyRowsMessage;
} // namespace HolderExport
