#pragma once

#include <QObject>

class QPalette;

// Switches the whole application between the light and the dark palette on the Fusion style.
class ThemeManager : public QObject
{
    Q_OBJECT

public:
    enum Theme { Light = 0, Dark = 1 };
    Q_ENUM(Theme)

    ThemeManager();

    Theme currentTheme() const { return theme; }
    void applyTheme(Theme theme);

    static QPalette paletteFor(Theme theme);

signals:
    void themeChanged(ThemeManager::Theme theme);

private:
    Theme theme = Light;
};
