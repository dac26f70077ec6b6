#pragma once
#include <QString>

// "Beside the executable": the one folder that holds the program, its libraries, settings,
// database, working files and Data/. Tests point the whole program at a temporary copy.
namespace ProgramFolder {
// The folder, without a trailing slash. Order: setPath() override, $IDVERA_HOME, the executable's folder.
QString path();
// A file in the folder.
QString file(const QString& name);
void setPath(const QString& folder);  // empty: back to the default
}
