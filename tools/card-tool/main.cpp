#include "CardTool.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // No window system: faces are painted on images, pictures loaded through the image plugins.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunCardTool(QCoreApplication::arguments(), out, err);
}
