#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <utility>

// What a hand scan finds is compared with the engine's matches as start and length pairs.
using Matches = QList<std::pair<int, int>>;

inline Matches engineMatches(const QRegularExpression &pattern, const QString &text)
{
    Matches matches;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        matches.append({int(match.capturedStart()), int(match.capturedLength())});
    }
    return matches;
}

inline QString describe(const Matches &matches)
{
    QStringList parts;
    for (const auto &[start, length] : matches)
        parts << QStringLiteral("%1+%2").arg(start).arg(length);
    return parts.join(QLatin1Char(' '));
}

// Texts of up to `mostPieces` random `pieces`, `rounds` of them, each scanned for every one of
// `patterns` by `scanned` and by the engine: the first text on which they differ, with the seed
// that makes it again, or an empty string.
template<typename Scan>
QString firstDifferenceOnRandomTexts(const QStringList &pieces, int rounds, int mostPieces,
                                     const QList<QRegularExpression> &patterns, Scan scanned)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int round = 0; round < rounds; ++round) {
        QString text;
        const int count = random.bounded(1, mostPieces);
        for (int i = 0; i < count; ++i)
            text += pieces.at(random.bounded(pieces.size()));
        for (const QRegularExpression &pattern : patterns) {
            const QString found = describe(scanned(pattern, text));
            const QString expected = describe(engineMatches(pattern, text));
            if (found != expected)
                return QStringLiteral("seed %1, pattern %2, text \"%3\": %4 instead of %5")
                    .arg(QString::number(seed), pattern.pattern(), text, found, expected);
        }
    }
    return {};
}
