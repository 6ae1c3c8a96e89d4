#pragma once

#include <QTextCharFormat>

// The highlighting vocabulary: every look a highlighter gives text, named by what
// it marks. The looks are fixed and the same in the light and the dark theme.
enum class HighlightStyle {
    Keyword, // C/C++ and PHP keywords
    Tag, // HTML tag openings and tag ends
    Directive, // C/C++ preprocessor directives, CSS at-rules
    PhpTag, // PHP opening and closing tags
    String, // string literals of every language, CSS hexadecimal colours
    Number, // numbers
    Comment, // comments of every language
    Selector, // CSS selectors and pseudo-classes, HTML character entities
    Name, // CSS property names, HTML attribute names, PHP variables
    Important, // the CSS important marker
    DocumentType, // the HTML document type declaration
    Builtin, // PHP built-in function names
};

// The format of a style: a solid foreground colour, and bold or italic where the
// style has it; nothing else, so the editor's font and background show through.
QTextCharFormat formatOf(HighlightStyle style);
