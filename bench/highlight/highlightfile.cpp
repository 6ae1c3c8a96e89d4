// Loads one file into a QTextDocument with the highlighter its name calls for and
// highlights it completely, so that a whole process can be timed against another
// highlighter's process. "--reference" takes the slow reference pass instead of the
// planned matching; "--none" only loads the file.

#include "highlight/cpphighlighter.h"
#include "highlight/csshighlighter.h"
#include "highlight/highlighterfactory.h"
#include "highlight/htmlhighlighter.h"
#include "highlight/phphighlighter.h"

#include "referencepasshighlighter.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>
#include <QTextStream>

#include <cstdio>

namespace {

SyntaxHighlighter *createReference(const QString &path, QTextDocument *document)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("php"))
        return new ReferencePassHighlighter<PhpHighlighter>(document);
    if (suffix == QLatin1String("css"))
        return new ReferencePassHighlighter<CssHighlighter>(document);
    if (suffix == QLatin1String("html"))
        return new ReferencePassHighlighter<HtmlHighlighter>(document);
    return new ReferencePassHighlighter<CppHighlighter>(document);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QStringList arguments = app.arguments().mid(1);
    const bool reference = arguments.removeAll(QStringLiteral("--reference")) > 0;
    const bool none = arguments.removeAll(QStringLiteral("--none")) > 0;
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: quelltor_highlight_file [--reference|--none] FILE\n");
        return 2;
    }
    const QString path = arguments.first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    const QString text = stream.readAll();

    // The process ends right after the highlighting; as compilers do with their
    // trees, it leaves the document to the operating system instead of freeing
    // tens of thousands of blocks and their formats one by one.
    QTextDocument &document = *new QTextDocument;
    // The editor's layout: a document tells a highlighter of new text only once it
    // has a layout.
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    SyntaxHighlighter *highlighter = nullptr;
    if (!none)
        highlighter = reference ? createReference(path, &document)
                                : HighlighterFactory::createForFile(path, &document);
    if (!none && !highlighter) {
        std::fprintf(stderr, "no highlighter for %s\n", qPrintable(path));
        return 1;
    }
    // As the editor does: a highlighter put on the empty document colours the text
    // as it arrives, block by block.
    document.setPlainText(text);
    std::printf("%d blocks, last state %d\n", document.blockCount(),
                document.lastBlock().userState());
    return 0;
}
