/*
 * Maps a file name extension to a function that builds the matching highlighter. Each entry of the
 * table is made by the creator template, which gives constructors of different classes one common
 * signature, so the lookup needs no branch per language.
 */
#include "highlight/highlighterfactory.h"

#include "highlight/cpphighlighter.h"
#include "highlight/csshighlighter.h"
#include "highlight/htmlhighlighter.h"
#include "highlight/phphighlighter.h"

#include <QFileInfo>
#include <QHash>

#include <functional>

namespace {

using Creator = std::function<SyntaxHighlighter *(QTextDocument *)>;

template<typename Highlighter>
Creator creator()
{
    return [](QTextDocument *document) -> SyntaxHighlighter * {
        return new Highlighter(document);
    };
}

} // namespace

// Supporting another extension takes one more table entry, written in lower case.
SyntaxHighlighter *HighlighterFactory::createForFile(const QString &path, QTextDocument *document)
{
    // Built on the first call and shared by later ones; it holds functions, not highlighters, so
    // each call still gets an object of its own.
    static const QHash<QString, Creator> creators = {
        {QStringLiteral("c"), creator<CppHighlighter>()},
        {QStringLiteral("cc"), creator<CppHighlighter>()},
        {QStringLiteral("cpp"), creator<CppHighlighter>()},
        {QStringLiteral("cxx"), creator<CppHighlighter>()},
        {QStringLiteral("h"), creator<CppHighlighter>()},
        {QStringLiteral("hpp"), creator<CppHighlighter>()},
        {QStringLiteral("hxx"), creator<CppHighlighter>()},
        {QStringLiteral("css"), creator<CssHighlighter>()},
        {QStringLiteral("html"), creator<HtmlHighlighter>()},
        {QStringLiteral("htm"), creator<HtmlHighlighter>()},
        {QStringLiteral("xhtml"), creator<HtmlHighlighter>()},
        {QStringLiteral("php"), creator<PhpHighlighter>()},
        {QStringLiteral("phtml"), creator<PhpHighlighter>()},
        {QStringLiteral("php3"), creator<PhpHighlighter>()},
        {QStringLiteral("php4"), creator<PhpHighlighter>()},
        {QStringLiteral("php5"), creator<PhpHighlighter>()},
        {QStringLiteral("php7"), creator<PhpHighlighter>()},
        {QStringLiteral("php8"), creator<PhpHighlighter>()},
    };

    // Lower-casing makes `Page.PHP` find `php`. A name without a dot, such as `Makefile`, has an
    // empty suffix, which is not in the table.
    const auto entry = creators.constFind(QFileInfo(path).suffix().toLower());
    if (entry == creators.constEnd())
        return nullptr;
    return entry.value()(document);
}
