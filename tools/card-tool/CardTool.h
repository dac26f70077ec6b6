#pragma once
#include <QStringList>
#include <QTextStream>

// The card tool: "make" writes a raw card file, "show" prints what the program decodes from one,
// "face" writes a synthetic photo. arguments[0] is the program name. Returns the exit code.
int RunCardTool(const QStringList& arguments, QTextStream& out, QTextStream& err);
