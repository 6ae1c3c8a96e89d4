#include "app/buildinfo.h"
#include "app/mainwindow.h"
#include "app/qttranslation.h"
#include "editor/recoverycopywriter.h"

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

    // Outlives the window, so that the copies of the changes it discards at the close are
    // written once it is gone.
    RecoveryCopyWriter copyWriter;
    int result = 0;
    {
        MainWindow window(&copyWriter);
        window.show();
        result = app.exec();
    }
    // The copies of the changes the closed window discarded may still be on their way.
    copyWriter.waitForCopies();
    return result;
}
