#include "editor/codeeditor.h"

CodeEditor::CodeEditor(Settings *settings, QWidget *parent)
    : QPlainTextEdit(parent)
    , settings(settings)
{ }
