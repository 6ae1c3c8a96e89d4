#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Finds the bytes that every line a search matches must hold, so that the lines without them
// need not be decoded or matched. The bytes come from the term itself or, for a regular
// expression, from the run of characters that PatternNeeds finds in every match.
class LiteralFinder
{
public:
    // None when the search yields no such bytes (the expression has no required run, or the
    // run cannot be compared byte by byte).
    static std::optional<LiteralFinder> forSearch(const QString &term, bool caseSensitive,
                                                  bool useRegex);

    // needle is lower case where foldCase is set; only ASCII letters are folded.
    LiteralFinder(const QByteArray &needle, bool foldCase);

    // The first place in [from, end) where the needle starts, or end.
    const char *find(const char *from, const char *end) const;

    // Without regard to case the expression also matches K with the Kelvin sign and S with the
    // long s, which have no single-byte form: the first place in [from, end) where one of the
    // needle's such partners starts, or end (always end when the needle has none).
    const char *findCasePartner(const char *from, const char *end) const;

    const QByteArray &bytes() const { return needle; }

private:
    bool matchesAt(const char *p) const;

    QByteArray needle;
    QByteArray foldMask; // 0x20 where the needle's byte is a letter to be compared in any case
    QByteArray casePartners[2];
    int rareOffset = 0; // the two needle bytes that the fast scan looks for
    int otherRareOffset = 0;
};
