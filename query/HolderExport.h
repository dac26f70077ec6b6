#pragma once
#include <QString>
#include <QStringList>

class TFreport;

// The query window's two export commands: holders to an XML record set or a worksheet (导出), and
// the stored photos to JPEG files (照片). Dialogs go through the Dialogs seam; errors the window's
// general error handling shows go out through TFreport::generalError.
namespace HolderExport {
QStringList captions();

void ToolButton10Click(TFreport& window);
void ToolButton14Click(TFreport& window);

// Said instead of writing a worksheet whose rows the 16-bit row counter cannot address.
extern const QString TooManyRowsMessage;
}  // namespace HolderExport
