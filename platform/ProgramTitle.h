#pragma once
#include <QString>

/// The program's name as its main window, tray icon, about box and error boxes show it, and as
/// target setting recognises the program's own window.
inline QString ProgramTitle()
{
    return QStringLiteral("Quellry第二代居民身份证验证软件");
}
