// Prints the reference dump of each file named on the command line, for
// scripts/update-highlight-references.

#include "referencedump.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList paths = app.arguments().mid(1);
    if (paths.size() != 1) {
        std::fprintf(stderr, "usage: quelltor_highlight_dump FILE\n");
        return 2;
    }
    const QString dump = referenceDump(paths.first());
    if (dump.isEmpty()) {
        std::fprintf(stderr, "cannot highlight %s\n", qPrintable(paths.first()));
        return 1;
    }
    std::fputs(dump.toUtf8().constData(), stdout);
    return 0;
}
