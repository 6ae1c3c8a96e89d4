/*
 * Fills the rule list and the block comment settings inherited from SyntaxHighlighter with the
 * patterns of C and C++, and leaves the matching to the base class. The constructor does this once
 * for each highlighter; afterwards a line goes through highlightBlock straight to the base. What
 * fits on one line is described by rules, while block comments, which can span lines, are
 * described by a start and an end expression.
 */
#include "highlight/cpphighlighter.h"

#include "highlight/rulepieces.h"

// The order of the calls below is the order of highlightingRules: keywords, directives, strings,
// numbers, line comments. Keep it in mind when adding a rule, since two expressions can match the
// same characters: the `if` of `#if` is both a keyword and part of a directive.
CppHighlighter::CppHighlighter(QTextDocument *parent)
    : SyntaxHighlighter(parent)
{
    const QTextCharFormat stringFormat = formatOf(HighlightStyle::String);
    const QTextCharFormat commentFormat = formatOf(HighlightStyle::Comment);

    // The literals `true`, `false` and `nullptr` are listed too and so share the keyword look, as
    // do `override` and `final`, which the language reserves only in certain places.
    const QStringList keywords = {
        QStringLiteral("alignas"),
        QStringLiteral("alignof"),
        QStringLiteral("and"),
        QStringLiteral("and_eq"),
        QStringLiteral("asm"),
        QStringLiteral("auto"),
        QStringLiteral("bitand"),
        QStringLiteral("bitor"),
        QStringLiteral("bool"),
        QStringLiteral("break"),
        QStringLiteral("case"),
        QStringLiteral("catch"),
        QStringLiteral("char"),
        QStringLiteral("char8_t"),
        QStringLiteral("char16_t"),
        QStringLiteral("char32_t"),
        QStringLiteral("class"),
        QStringLiteral("compl"),
        QStringLiteral("concept"),
        QStringLiteral("const"),
        QStringLiteral("consteval"),
        QStringLiteral("constexpr"),
        QStringLiteral("constinit"),
        QStringLiteral("const_cast"),
        QStringLiteral("continue"),
        QStringLiteral("co_await"),
        QStringLiteral("co_return"),
        QStringLiteral("co_yield"),
        QStringLiteral("decltype"),
        QStringLiteral("default"),
        QStringLiteral("delete"),
        QStringLiteral("do"),
        QStringLiteral("double"),
        QStringLiteral("dynamic_cast"),
        QStringLiteral("else"),
        QStringLiteral("enum"),
        QStringLiteral("explicit"),
        QStringLiteral("export"),
        QStringLiteral("extern"),
        QStringLiteral("false"),
        QStringLiteral("float"),
        QStringLiteral("for"),
        QStringLiteral("friend"),
        QStringLiteral("goto"),
        QStringLiteral("if"),
        QStringLiteral("inline"),
        QStringLiteral("int"),
        QStringLiteral("long"),
        QStringLiteral("mutable"),
        QStringLiteral("namespace"),
        QStringLiteral("new"),
        QStringLiteral("noexcept"),
        QStringLiteral("not"),
        QStringLiteral("not_eq"),
        QStringLiteral("nullptr"),
        QStringLiteral("operator"),
        QStringLiteral("or"),
        QStringLiteral("or_eq"),
        QStringLiteral("private"),
        QStringLiteral("protected"),
        QStringLiteral("public"),
        QStringLiteral("register"),
        QStringLiteral("reinterpret_cast"),
        QStringLiteral("requires"),
        QStringLiteral("return"),
        QStringLiteral("short"),
        QStringLiteral("signed"),
        QStringLiteral("sizeof"),
        QStringLiteral("static"),
        QStringLiteral("static_assert"),
        QStringLiteral("static_cast"),
        QStringLiteral("struct"),
        QStringLiteral("switch"),
        QStringLiteral("template"),
        QStringLiteral("this"),
        QStringLiteral("thread_local"),
        QStringLiteral("throw"),
        QStringLiteral("true"),
        QStringLiteral("try"),
        QStringLiteral("typedef"),
        QStringLiteral("typeid"),
        QStringLiteral("typename"),
        QStringLiteral("union"),
        QStringLiteral("unsigned"),
        QStringLiteral("using"),
        QStringLiteral("virtual"),
        QStringLiteral("void"),
        QStringLiteral("volatile"),
        QStringLiteral("wchar_t"),
        QStringLiteral("while"),
        QStringLiteral("xor"),
        QStringLiteral("xor_eq"),
        QStringLiteral("override"),
        QStringLiteral("final"),
    };
    RulePieces::appendKeywordRules(highlightingRules, keywords, HighlightStyle::Keyword);

    // Anchored to the start of the line, with spaces allowed on both sides of the hash. In `  #
    // include <map>` the match ends after `include`, so the header name is left to the other
    // rules.
    highlightingRules.append({QRegularExpression(QStringLiteral("^\\s*#\\s*\\w+")),
                              formatOf(HighlightStyle::Directive)});
    highlightingRules.append(
        {QRegularExpression(RulePieces::quotedStringPattern(u"\"")), stringFormat});
    highlightingRules.append(
        {QRegularExpression(RulePieces::quotedStringPattern(u"'")), stringFormat});
    // The first alternative takes hexadecimal numbers with integer suffixes, such as `0x1Ful`; the
    // second takes `1.5e-3f` as digits, point, digits, exponent and suffix. The word boundaries
    // keep the 8 of `utf8` from matching, because a letter stands right before it.
    highlightingRules.append(
        {QRegularExpression(QStringLiteral(
             "\\b(0[xX][0-9A-Fa-f]+[uUlL]*|[0-9]+\\.?[0-9]*([eE][+-]?[0-9]+)?[fFlLuU]*)\\b")),
         formatOf(HighlightStyle::Number)});
    highlightingRules.append({QRegularExpression(QStringLiteral("//[^\n]*")), commentFormat});

    // These four inherited members work as a set: the flag turns on the base class's comment pass,
    // which uses the two expressions and the format. The star is escaped because a bare one is a
    // repetition sign in a regular expression.
    multiLineCommentFormat = commentFormat;
    commentStartExpression = QRegularExpression(QStringLiteral("/\\*"));
    commentEndExpression = QRegularExpression(QStringLiteral("\\*/"));
    multiLineCommentsEnabled = true;
}

CppHighlighter::~CppHighlighter() = default;

// Qt calls this with one line of text at a time. Nothing is added to the base behaviour, so a
// change to the C++ colouring belongs in the constructor.
void CppHighlighter::highlightBlock(const QString &text)
{
    SyntaxHighlighter::highlightBlock(text);
}
