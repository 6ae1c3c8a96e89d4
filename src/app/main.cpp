/*
 * Sets the application's name, version, translation and icon, runs the main window until the event
 * loop ends and returns the loop's exit code. The identity is set before the window is built,
 * because the window restores its stored state while it is being constructed.
 */
#include "app/buildinfo.h"
#include "app/mainwindow.h"
#include "app/qttranslation.h"
#include "editor/recoverystore.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quelltor"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
    QCoreApplication::setOrganizationName(QStringLiteral("Quelltor"));
    QtTranslation::installGerman(app);

    QIcon icon;
    for (int size : BuildInfo::iconSizes)
        icon.addFile(QStringLiteral(":/icon_%1.png").arg(size), QSize(size, size));
    QGuiApplication::setWindowIcon(icon);

    // Declared outside the block so that it outlives the window: the block's end destroys the
    // window before the wait below, while the application object still exists.
    int result = 0;
    {
        MainWindow window;
        window.show();
        result = app.exec();
    }
    // The copies of the changes the closed window discarded may still be on their way.
    RecoveryStore::waitForCopies();
    return result;
}
