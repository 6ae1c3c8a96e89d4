/*
 * Builds a light and a dark palette from colour tables and installs the chosen one for the whole
 * application. applyTheme records the theme, then sets the style, the palette and the affected
 * style sheets in that order, and emits themeChanged last, so that receivers find the new colours
 * in place. paletteFor only builds a palette and installs nothing.
 */
#include "core/thememanager.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

namespace {

struct RoleColour
{
    QPalette::ColorRole role;
    const char *colour;
};

// Roles left out of a table keep whatever the toolkit supplies for them.
const RoleColour darkRoles[] = {
    {QPalette::Window, "#1e1e1e"},
    {QPalette::WindowText, "#d4d4d4"},
    {QPalette::Base, "#252526"},
    {QPalette::AlternateBase, "#2d2d30"},
    {QPalette::Text, "#d4d4d4"},
    {QPalette::Button, "#3c3c3c"},
    {QPalette::ButtonText, "#d4d4d4"},
    {QPalette::Highlight, "#264f78"},
    {QPalette::HighlightedText, "#ffffff"},
    {QPalette::Link, "#569cd6"},
    {QPalette::Mid, "#333333"},
    {QPalette::Dark, "#1a1a1a"},
    {QPalette::Light, "#454545"},
    {QPalette::Shadow, "#000000"},
    {QPalette::ToolTipBase, "#252526"},
    {QPalette::ToolTipText, "#d4d4d4"},
    {QPalette::PlaceholderText, "#6d6d6d"},
};

// Unlike the dark table, this one leaves Shadow, ToolTipBase and ToolTipText to the toolkit.
const RoleColour lightRoles[] = {
    {QPalette::Window, "#f3f3f3"},
    {QPalette::WindowText, "#1e1e1e"},
    {QPalette::Base, "#ffffff"},
    {QPalette::AlternateBase, "#e8e8e8"},
    {QPalette::Text, "#1e1e1e"},
    {QPalette::Button, "#e1e1e1"},
    {QPalette::ButtonText, "#1e1e1e"},
    {QPalette::Highlight, "#0078d4"},
    {QPalette::HighlightedText, "#ffffff"},
    {QPalette::Link, "#0078d4"},
    {QPalette::Mid, "#c8c8c8"},
    {QPalette::Dark, "#a0a0a0"},
    {QPalette::Light, "#ffffff"},
    {QPalette::PlaceholderText, "#a0a0a0"},
};

// Text that is no colour gives an invalid QColor without any error, so a typing mistake in a table
// goes unreported.
QColor colour(const char *hex)
{
    return QColor::fromString(QLatin1String(hex));
}

// Taking the array by reference keeps its length N, so tables of different lengths can be passed
// without a separate count.
template<std::size_t N>
void setRoles(QPalette &palette, const RoleColour (&roles)[N])
{
    for (const RoleColour &entry : roles)
        palette.setColor(entry.role, colour(entry.colour));
}

// Qt resolves a style sheet's palette(...) colour once, with the application palette of the
// moment, and keeps that colour through later palette changes. Setting such a sheet again
// resolves it, and repaints the widget, with the palette now installed.
void reapplyPaletteStyleSheets()
{
    // Finds only sheets set on a widget itself; one set on the QApplication would not be renewed
    // here.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        const QString sheet = widget->styleSheet();
        if (sheet.contains(QLatin1String("palette(")))
            widget->setStyleSheet(sheet);
    }
}

void setDisabledText(QPalette &palette, const QColor &disabled)
{
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setBrush(QPalette::Disabled, role, disabled);
}

} // namespace

ThemeManager::ThemeManager() = default;

QPalette ThemeManager::paletteFor(Theme theme)
{
    QPalette palette;
    if (theme == Dark) {
        setRoles(palette, darkRoles);
        // darker(120) divides the brightness by 1.2: the strongest channel, blue, falls from 214
        // to about 178 while the hue stays.
        palette.setColor(QPalette::LinkVisited, colour("#569cd6").darker(120));
        // Must follow setRoles, whose setColor without a group writes the disabled colours too and
        // would overwrite these.
        setDisabledText(palette, colour("#6d6d6d"));
    } else {
        setRoles(palette, lightRoles);
        palette.setColor(QPalette::LinkVisited, colour("#0078d4").darker(130));
        setDisabledText(palette, colour("#a0a0a0"));
    }
    return palette;
}

void ThemeManager::applyTheme(Theme newTheme)
{
    // There is no early return for an unchanged theme: the field starts as Light, so a first
    // applyTheme(Light) would otherwise install nothing.
    theme = newTheme;
    // The style goes first because changing it can reset the application palette. QApplication
    // takes ownership of the new style object.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(paletteFor(theme));
    reapplyPaletteStyleSheets();
    emit themeChanged(theme);
}
