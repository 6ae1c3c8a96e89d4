#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// Regular expressions and texts made at random for the tests of what a pattern needs:
// classes with POSIX classes and things that only look like them, escapes, groups and
// assertions, alternations, quantifiers of every spelling and inline options, joined
// without regard to syntax (the tests leave out what PCRE2 refuses); and texts of the
// characters those patterns are made of.
namespace RandomPatterns {

inline QString pattern(QRandomGenerator &random)
{
    static const QStringList pieces = {
        QStringLiteral("a"),     QStringLiteral("b"),           QStringLiteral("de"),
        QStringLiteral("K"),     QStringLiteral("s"),           QStringLiteral(":"),
        QStringLiteral("-"),     QStringLiteral("_"),           QStringLiteral("1"),
        QStringLiteral(" "),     QStringLiteral("ä"),           QStringLiteral("{"),
        QStringLiteral("}"),     QStringLiteral("]"),           QStringLiteral("#"),
        QStringLiteral("\\."),   QStringLiteral("\\d"),         QStringLiteral("\\w"),
        QStringLiteral("\\s"),   QStringLiteral("\\b"),         QStringLiteral("\\B"),
        QStringLiteral("\\-"),   QStringLiteral("\\]"),         QStringLiteral("\\["),
        QStringLiteral("\\x41"), QStringLiteral("\\x{3a}"),     QStringLiteral("\\1"),
        QStringLiteral("\\K"),   QStringLiteral("\\Q:"),        QStringLiteral("\\E"),
        QStringLiteral("\\n"),   QStringLiteral("\\t"),         QStringLiteral("\\D"),
        QStringLiteral("["),     QStringLiteral("[:"),          QStringLiteral(":]"),
        QStringLiteral("[[:]"),  QStringLiteral("[[:alpha:]]"), QStringLiteral("[[:^digit:]_]"),
        QStringLiteral("[[:a]"), QStringLiteral("[a-c]"),       QStringLiteral("[^a]"),
        QStringLiteral("[]a]"),  QStringLiteral("[\\w:]"),      QStringLiteral("[\\]:-]"),
        QStringLiteral("[:b:]"), QStringLiteral("(?:"),         QStringLiteral("("),
        QStringLiteral(")"),     QStringLiteral("(?="),         QStringLiteral("(?!"),
        QStringLiteral("(?<="),  QStringLiteral("(?<!"),        QStringLiteral("(?>"),
        QStringLiteral("(?i)"),  QStringLiteral("(?-i)"),       QStringLiteral("(?x)"),
        QStringLiteral("(?s)"),  QStringLiteral("(*UCP)"),      QStringLiteral("(?#x)"),
        QStringLiteral("|"),     QStringLiteral("?"),           QStringLiteral("*"),
        QStringLiteral("+"),     QStringLiteral("*?"),          QStringLiteral("++"),
        QStringLiteral("{2}"),   QStringLiteral("{0,1}"),       QStringLiteral("{1,}"),
        QStringLiteral("{,2}"),  QStringLiteral("{ 1 }"),       QStringLiteral("{a"),
        QStringLiteral("^"),     QStringLiteral("$"),           QStringLiteral("."),
    };
    QString result;
    const int count = 1 + random.bounded(7);
    for (int i = 0; i < count; ++i)
        result += pieces.at(random.bounded(int(pieces.size())));
    return result;
}

// A text of the pattern's own characters and a few more, among them the characters that
// match k and s without regard to case.
inline QString text(QRandomGenerator &random, const QString &pattern)
{
    const QString alphabet
        = pattern + QStringLiteral("abdeAKks:-_1 [].ä") + QChar(0x212A) + QChar(0x017F);
    QString result;
    const int length = random.bounded(14);
    for (int i = 0; i < length; ++i)
        result += alphabet.at(random.bounded(int(alphabet.size())));
    return result;
}

// Where a test takes its seed from: QUELLTOR_TEST_SEED when it is set, else at random.
inline quint32 seed()
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("QUELLTOR_TEST_SEED").toUInt(&given);
    return given ? seed : QRandomGenerator::global()->generate();
}

} // namespace RandomPatterns
