#include "app/qttranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

QString QtTranslation::catalogueFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QTranslator *QtTranslation::installGerman(QCoreApplication &app, const QString &folder)
{
    // Given a name that does not exist, QTranslator::load falls back to shorter names
    // ("qtbase.qm"), which would be some other language's catalogue or none.
    const QString path = QDir(folder).filePath(QStringLiteral("qtbase_de.qm"));
    if (!QFileInfo(path).isFile())
        return nullptr;
    auto *translator = new QTranslator(&app);
    if (!translator->load(path) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}
