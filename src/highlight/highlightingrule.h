#pragma once

#include <QRegularExpression>
#include <QTextCharFormat>

// One colouring rule: every match of the whole expression gets the format.
struct HighlightingRule
{
    QRegularExpression pattern;
    QTextCharFormat format;
};
