/*
 * Colours a PHP file in two layers. The base class first treats the line as HTML; highlightBlock
 * then cuts it at the PHP tags and passes each piece of code to highlightPhpRegion, which applies
 * the PHP rules and finds block comments. The block state links the lines: it records whether a
 * line ended outside PHP, inside PHP or inside a PHP block comment, and the next line starts from
 * there. The tag and comment delimiters are built on first use and shared by the highlighters.
 */
#include "highlight/phphighlighter.h"

#include "highlight/rulepieces.h"

namespace {

// A delimiter expression with what each of its matches needs of a line, which
// spares most lines the search; the reference pass searches every line.
struct Delimiter
{
    // `needs` is computed from `expression`, so `expression` has to stay declared first: members
    // are initialised in the order of their declaration, not of this list.
    Delimiter(const QString &pattern, QRegularExpression::PatternOptions options)
        : expression(pattern, options)
        , needs(RulePlan::needsOf(expression))
    { }

    // The quick test looks at the whole line and ignores the offset, so it can only rule a search
    // out. A skipped search returns an empty match, whose hasMatch() is false, and callers treat
    // it like a failed one.
    QRegularExpressionMatch find(const QString &text, int offset, bool everyLine) const
    {
        if (!everyLine && !RulePlan::mayMatch(text, needs))
            return QRegularExpressionMatch();
        return expression.match(text, offset);
    }

    const QRegularExpression expression;
    const RulePlan::Needs needs;
};

// Both the name and the white space are optional, so `<?php `, `<?= ` and a bare `<?` open a
// region. One white space character counts as part of the tag, and the code starts after it.
const Delimiter &openingTag()
{
    static const Delimiter delimiter(QStringLiteral("<\\?(?:php|=)?\\s?"),
                                     QRegularExpression::CaseInsensitiveOption);
    return delimiter;
}

const Delimiter &closingTag()
{
    static const Delimiter delimiter(QStringLiteral("\\?>"), QRegularExpression::NoPatternOption);
    return delimiter;
}

const Delimiter &blockCommentStart()
{
    static const Delimiter delimiter(QStringLiteral("/\\*"), QRegularExpression::NoPatternOption);
    return delimiter;
}

const Delimiter &blockCommentEnd()
{
    static const Delimiter delimiter(QStringLiteral("\\*/"), QRegularExpression::NoPatternOption);
    return delimiter;
}

} // namespace

PhpHighlighter::PhpHighlighter(QTextDocument *parent)
    : SyntaxHighlighter(parent)
{
    // These rules go to the inherited list, which the base class uses for the HTML layer. Rules
    // for code go to phpRules, which is applied to the regions between PHP tags.
    RulePieces::appendHtmlRules(highlightingRules, false);

    multiLineCommentFormat = formatOf(HighlightStyle::Comment);
    commentStartExpression = QRegularExpression(QStringLiteral("<!--"));
    commentEndExpression = QRegularExpression(QStringLiteral("-->"));
    multiLineCommentsEnabled = true;

    // The tag and comment formats are kept as members because the methods below also colour with
    // them directly, without a rule.
    phpTagFormat = formatOf(HighlightStyle::PhpTag);
    phpStringFormat = formatOf(HighlightStyle::String);
    phpCommentFormat = formatOf(HighlightStyle::Comment);

    // The three literals at the end are listed in lower and upper case; a mixed form such as
    // `Null` is not in the list.
    const QStringList keywords = {
        QStringLiteral("abstract"),   QStringLiteral("and"),
        QStringLiteral("array"),      QStringLiteral("as"),
        QStringLiteral("break"),      QStringLiteral("callable"),
        QStringLiteral("case"),       QStringLiteral("catch"),
        QStringLiteral("class"),      QStringLiteral("clone"),
        QStringLiteral("const"),      QStringLiteral("continue"),
        QStringLiteral("declare"),    QStringLiteral("default"),
        QStringLiteral("die"),        QStringLiteral("do"),
        QStringLiteral("echo"),       QStringLiteral("else"),
        QStringLiteral("elseif"),     QStringLiteral("empty"),
        QStringLiteral("enddeclare"), QStringLiteral("endfor"),
        QStringLiteral("endforeach"), QStringLiteral("endif"),
        QStringLiteral("endswitch"),  QStringLiteral("endwhile"),
        QStringLiteral("enum"),       QStringLiteral("extends"),
        QStringLiteral("final"),      QStringLiteral("finally"),
        QStringLiteral("fn"),         QStringLiteral("for"),
        QStringLiteral("foreach"),    QStringLiteral("function"),
        QStringLiteral("global"),     QStringLiteral("goto"),
        QStringLiteral("if"),         QStringLiteral("implements"),
        QStringLiteral("include"),    QStringLiteral("include_once"),
        QStringLiteral("instanceof"), QStringLiteral("insteadof"),
        QStringLiteral("interface"),  QStringLiteral("isset"),
        QStringLiteral("list"),       QStringLiteral("match"),
        QStringLiteral("namespace"),  QStringLiteral("new"),
        QStringLiteral("or"),         QStringLiteral("print"),
        QStringLiteral("private"),    QStringLiteral("protected"),
        QStringLiteral("public"),     QStringLiteral("readonly"),
        QStringLiteral("require"),    QStringLiteral("require_once"),
        QStringLiteral("return"),     QStringLiteral("static"),
        QStringLiteral("switch"),     QStringLiteral("throw"),
        QStringLiteral("trait"),      QStringLiteral("try"),
        QStringLiteral("unset"),      QStringLiteral("use"),
        QStringLiteral("var"),        QStringLiteral("while"),
        QStringLiteral("xor"),        QStringLiteral("yield"),
        QStringLiteral("null"),       QStringLiteral("true"),
        QStringLiteral("false"),      QStringLiteral("NULL"),
        QStringLiteral("TRUE"),       QStringLiteral("FALSE"),
    };
    RulePieces::appendKeywordRules(phpRules, keywords, HighlightStyle::Keyword);

    // The dollar sign belongs to the match: `$total->sum` gives `$total`.
    phpRules.append(
        {QRegularExpression(QStringLiteral("\\$[\\w]+")), formatOf(HighlightStyle::Name)});
    phpRules.append({QRegularExpression(RulePieces::quotedStringPattern(u"\"'")), phpStringFormat});
    phpRules.append({QRegularExpression(QStringLiteral("\\b\\d+\\.?\\d*\\b")),
                     formatOf(HighlightStyle::Number)});
    // Runs to the end of the text it is given. That text is a region already cut at the closing
    // tag, so in `// note ?>` the tag stays outside the comment.
    phpRules.append({QRegularExpression(QStringLiteral("(//|#)[^\\n]*")), phpCommentFormat});

    // `isset`, `empty` and `unset` are also in the keyword list, so phpRules holds them under both
    // styles.
    const QStringList builtins = {
        QStringLiteral("array_map"),
        QStringLiteral("array_filter"),
        QStringLiteral("array_keys"),
        QStringLiteral("array_values"),
        QStringLiteral("array_merge"),
        QStringLiteral("array_push"),
        QStringLiteral("array_pop"),
        QStringLiteral("array_shift"),
        QStringLiteral("array_slice"),
        QStringLiteral("array_splice"),
        QStringLiteral("count"),
        QStringLiteral("strlen"),
        QStringLiteral("substr"),
        QStringLiteral("strpos"),
        QStringLiteral("strtolower"),
        QStringLiteral("strtoupper"),
        QStringLiteral("trim"),
        QStringLiteral("ltrim"),
        QStringLiteral("rtrim"),
        QStringLiteral("explode"),
        QStringLiteral("implode"),
        QStringLiteral("str_replace"),
        QStringLiteral("preg_match"),
        QStringLiteral("preg_replace"),
        QStringLiteral("sprintf"),
        QStringLiteral("printf"),
        QStringLiteral("print_r"),
        QStringLiteral("var_dump"),
        QStringLiteral("isset"),
        QStringLiteral("empty"),
        QStringLiteral("unset"),
        QStringLiteral("intval"),
        QStringLiteral("floatval"),
        QStringLiteral("strval"),
        QStringLiteral("is_array"),
        QStringLiteral("is_string"),
        QStringLiteral("is_int"),
        QStringLiteral("is_float"),
        QStringLiteral("is_null"),
        QStringLiteral("is_bool"),
        QStringLiteral("is_numeric"),
        QStringLiteral("date"),
        QStringLiteral("time"),
        QStringLiteral("mktime"),
        QStringLiteral("json_encode"),
        QStringLiteral("json_decode"),
        QStringLiteral("header"),
        QStringLiteral("session_start"),
        QStringLiteral("htmlspecialchars"),
        QStringLiteral("htmlentities"),
        QStringLiteral("strip_tags"),
        QStringLiteral("nl2br"),
        QStringLiteral("round"),
        QStringLiteral("floor"),
        QStringLiteral("ceil"),
        QStringLiteral("abs"),
        QStringLiteral("min"),
        QStringLiteral("max"),
        QStringLiteral("rand"),
        QStringLiteral("in_array"),
        QStringLiteral("array_key_exists"),
        QStringLiteral("sort"),
        QStringLiteral("rsort"),
        QStringLiteral("usort"),
        QStringLiteral("ksort"),
        QStringLiteral("krsort"),
        QStringLiteral("ob_start"),
        QStringLiteral("ob_get_clean"),
    };
    RulePieces::appendKeywordRules(phpRules, builtins, HighlightStyle::Builtin);
}

PhpHighlighter::~PhpHighlighter() = default;

// Leaves one of three states behind: NothingOpen, InsidePhp or InsidePhpComment. The next line
// depends on it to know how its first characters are to be read.
void PhpHighlighter::highlightBlock(const QString &text)
{
    // The HTML layer has to come first, since the PHP colours are laid over it.
    SyntaxHighlighter::highlightBlock(text);
    // The HTML comment pass may have left InsideComment; in a PHP file an HTML
    // comment ends with its line.
    setCurrentBlockState(NothingOpen);

    int pos = 0;
    const int previous = previousBlockState();
    // The line begins in code left open above, so no opening tag is needed and the search is for a
    // closing one.
    if (previous == InsidePhp || previous == InsidePhpComment) {
        const QRegularExpressionMatch closing = closingTag().find(text, 0, isReferencePass());
        if (!closing.hasMatch()) {
            highlightPhpRegion(text, 0, text.size(), true);
            // highlightPhpRegion sets InsidePhpComment when a block comment is still open.
            // Overwriting that with InsidePhp would make the next line lose the comment.
            if (currentBlockState() != InsidePhpComment)
                setCurrentBlockState(InsidePhp);
            return;
        }
        highlightPhpRegion(text, 0, closing.capturedStart(), true);
        colour(closing.capturedStart(), closing.capturedLength(), phpTagFormat);
        // Comes after the region call, which may have set InsidePhpComment; past the closing tag
        // the line is HTML again.
        setCurrentBlockState(NothingOpen);
        pos = closing.capturedEnd();
    }

    // Each turn handles one tagged region. In `<b><?= $x ?></b>` the opening tag covers 3 to 6,
    // the code starts at 7 with length 3, the closing tag is at 10, and `pos` becomes 12. The next
    // turn finds no opening tag and returns with NothingOpen.
    while (pos < text.size()) {
        const QRegularExpressionMatch opening = openingTag().find(text, pos, isReferencePass());
        if (!opening.hasMatch())
            return;
        colour(opening.capturedStart(), opening.capturedLength(), phpTagFormat);
        const int codeStart = opening.capturedEnd();
        // Searching from `codeStart` keeps the question mark of the opening tag from being used
        // again: `<?>` does not count as opened and closed.
        const QRegularExpressionMatch closing
            = closingTag().find(text, codeStart, isReferencePass());
        if (!closing.hasMatch()) {
            // The region began on this line, so the last argument is false. The length is 0 when
            // the line ends with the tag, and InsidePhp is still set below.
            highlightPhpRegion(text, codeStart, text.size() - codeStart, false);
            if (currentBlockState() != InsidePhpComment)
                setCurrentBlockState(InsidePhp);
            return;
        }
        highlightPhpRegion(text, codeStart, closing.capturedStart() - codeStart, false);
        colour(closing.capturedStart(), closing.capturedLength(), phpTagFormat);
        setCurrentBlockState(NothingOpen);
        pos = closing.capturedEnd();
    }
}

// `start` and `length` are positions in the line, while matches below are positions in the region,
// so `start` is added before colouring. The state is only ever set to InsidePhpComment here;
// otherwise it is left to the caller.
void PhpHighlighter::highlightPhpRegion(const QString &text, int start, int length,
                                        bool continuesRegion)
{
    const bool continuesComment = continuesRegion && previousBlockState() == InsidePhpComment;
    if (length <= 0) {
        // An empty line inside a block comment has to pass the state on, because highlightBlock
        // has already reset it and the comment would otherwise end here.
        if (continuesComment)
            setCurrentBlockState(InsidePhpComment);
        return;
    }

    // Each region is matched as a text of its own, so that anchors and word
    // boundaries see the region's ends.
    const QString region = text.mid(start, length);
    // Runs before the comment search, so that the comment colour is laid over keywords or numbers
    // matched inside a comment. `start` shifts the matches back to line positions.
    applyRules(region, start, phpRules, phpRulePlan);

    int c = 0;
    if (continuesComment) {
        const QRegularExpressionMatch end = blockCommentEnd().find(region, 0, isReferencePass());
        if (!end.hasMatch()) {
            colour(start, length, phpCommentFormat);
            setCurrentBlockState(InsidePhpComment);
            return;
        }
        c = end.capturedEnd();
        colour(start, c, phpCommentFormat);
    }
    while (c < length) {
        const QRegularExpressionMatch opening
            = blockCommentStart().find(region, c, isReferencePass());
        if (!opening.hasMatch())
            return;
        const QRegularExpressionMatch end
            = blockCommentEnd().find(region, opening.capturedStart() + 2, isReferencePass());
        if (!end.hasMatch()) {
            colour(start + opening.capturedStart(), length - opening.capturedStart(),
                   phpCommentFormat);
            setCurrentBlockState(InsidePhpComment);
            return;
        }
        colour(start + opening.capturedStart(), end.capturedEnd() - opening.capturedStart(),
               phpCommentFormat);
        // Continues behind the closed comment, so a region can hold several.
        c = end.capturedEnd();
    }
}
