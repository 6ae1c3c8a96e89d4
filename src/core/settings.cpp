/*
 * Maps each preference and each piece of remembered state to a fixed key in one per-user INI
 * store. A getter supplies the default for a missing key and converts what it finds on every call;
 * a setter passes its value on to QSettings unchecked.
 */
#include "core/settings.h"

Settings::Settings()
    : store(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quelltor"),
            QStringLiteral("Quelltor"))
{ }

QFont Settings::editorFont() const
{
    // The style hint lets Qt pick another fixed-width family where none is called "Monospace"; the
    // weight -1 leaves the weight at its default.
    QFont fallback(QStringLiteral("Monospace"), 11, -1, false);
    fallback.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    const QVariant stored
        = store.value(QStringLiteral("editor/font"), QVariant::fromValue(fallback));
    // Written by hand without quotes, "DejaVu Sans Mono,14" is read back as a list split at
    // its commas, which no conversion turns into a font; joined again it is the font's text.
    if (stored.userType() == QMetaType::QStringList) {
        QFont font;
        if (font.fromString(stored.toStringList().join(QLatin1Char(','))))
            return font;
    }
    // A stored value that cannot be converted gives a default-constructed QFont, not the fallback
    // above, which serves only a missing key.
    return stored.value<QFont>();
}

int Settings::tabSize() const
{
    // The 4 stands in only for a missing key: text that is no integer gives 0, and negative
    // numbers pass through, so callers must bound the result.
    return store.value(QStringLiteral("editor/tabSize"), 4).toInt();
}

bool Settings::useSpacesForTabs() const
{
    return store.value(QStringLiteral("editor/useSpacesForTabs"), true).toBool();
}

bool Settings::darkMode() const
{
    return store.value(QStringLiteral("appearance/darkMode"), false).toBool();
}

void Settings::setDarkMode(bool enabled)
{
    store.setValue(QStringLiteral("appearance/darkMode"), enabled);
}

QString Settings::lastProjectPath() const
{
    return store.value(QStringLiteral("project/lastPath"), QString()).toString();
}

void Settings::setLastProjectPath(const QString &path)
{
    store.setValue(QStringLiteral("project/lastPath"), path);
}

int Settings::fileTreeWidth() const
{
    return store.value(QStringLiteral("layout/fileTreeWidth"), 240).toInt();
}

void Settings::setFileTreeWidth(int width)
{
    store.setValue(QStringLiteral("layout/fileTreeWidth"), width);
}

QStringList Settings::openFiles() const
{
    // A list of one path comes back from the INI text as a plain string, which toStringList()
    // turns into a one-element list again.
    return store.value(QStringLiteral("session/openFiles"), QStringList()).toStringList();
}

void Settings::setOpenFiles(const QStringList &files)
{
    store.setValue(QStringLiteral("session/openFiles"), files);
}

QString Settings::activeFile() const
{
    return store.value(QStringLiteral("session/activeFile"), QString()).toString();
}

void Settings::setActiveFile(const QString &path)
{
    store.setValue(QStringLiteral("session/activeFile"), path);
}
