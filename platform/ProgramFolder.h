#pragma once
#include <QString>
#include <QStringList>

// "Beside the executable": the one folder that holds the program, its libraries, settings,
// database, working files and Data/. Tests point the whole program at a temporary copy.
namespace ProgramFolder {
// The folder, without a trailing slash. Order: setPath() override, $IDVERA_HOME, the executable's folder.
QString path();
// A file in the folder.
QString file(const QString& name);
void setPath(const QString& folder);  // empty: back to the default
// Where the outside libraries are looked for, in order: the program folder, then the folders of
// $IDVERA_LIBRARY_PATH (separated by ':' or, on Windows, ';'). An installed program keeps its
// stand-ins outside the user's program folder, so that a vendor's library put there wins.
QStringList libraryFolders();
}  // namespace ProgramFolder
