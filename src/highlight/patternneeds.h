#pragma once

#include <QString>

#include <bitset>

// What every match of a regular expression needs of the text it is found in, read from the
// pattern as PCRE2 reads it: at least one of some ASCII characters, and a run of characters
// that the text holds as written (in any case when the expression ignores case). A filter
// built from it may only pass over a text in which the expression cannot match, so the
// reader follows only the syntax it knows and, where it is not sure, says nothing.
class PatternNeeds
{
public:
    using CharacterSet = std::bitset<128>;

    // When the expression ignores case, no letter is among the characters: k and s also
    // match the Kelvin sign and the long s. Without Unicode properties \d, \s and \w are
    // ASCII-only. An invalid pattern need not be told apart.
    PatternNeeds(const QString &pattern, bool caseInsensitive);

    // None set when nothing certain can be said.
    const CharacterSet &characters() const { return requiredCharacters; }
    // The longest run found, or an empty string.
    const QString &run() const { return requiredRun; }

private:
    CharacterSet requiredCharacters;
    QString requiredRun;
};
