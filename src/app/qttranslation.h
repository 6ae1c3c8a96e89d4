#pragma once

#include <QString>

class QCoreApplication;
class QTranslator;

// Qt's own texts (the buttons of message boxes, the file dialogs, the context menus of text
// fields) in German, so that they speak the language of the program's German literals. The
// program's own texts are not translated: no catalogue holds their contexts.
namespace QtTranslation {

// Where Qt looks for its catalogues; Debian's qt6-translations-l10n installs them there.
QString catalogueFolder();

// Installs the German catalogue "qtbase_de" from `folder` on `app`, which owns it; deleting
// it uninstalls it. Returns null and leaves Qt's English texts when `folder` holds none.
QTranslator *installGerman(QCoreApplication &app, const QString &folder = catalogueFolder());

} // namespace QtTranslation
