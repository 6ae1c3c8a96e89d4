/*
 * Lays out the about box once, in the constructor, as a single column: header band, information
 * rows, separator and button row. The helper methods append to the layout passed to them, so the
 * order of the calls is the order on screen. No pointer is kept in a member; the widgets belong to
 * the dialog or to its header and are deleted with it.
 */
#include "app/aboutdialog.h"

#include "app/buildinfo.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Über Quelltor"));
    setFixedSize(440, 310);
    // Clears one flag and keeps the others. This has to happen before the dialog is shown, since
    // changing window flags hides a visible window.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *root = new QVBoxLayout(this);
    // Without margins here the header band reaches the dialog's edges; the blocks below it set
    // margins of their own.
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    addHeader(root);
    addInformation(root);
    // Takes up the height left over in the fixed-size dialog, which keeps the separator and the
    // button at the bottom.
    root->addStretch(0);

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    root->addWidget(separator);

    addButtonRow(root);
}

void AboutDialog::addHeader(QVBoxLayout *root)
{
    auto *header = new QFrame(this);
    header->setFixedHeight(88);
    // A style without a selector also applies to child widgets. The two labels therefore set a
    // transparent background, or each would paint the gradient again in its own rectangle.
    header->setStyleSheet(QStringLiteral(
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1a1a2e, stop:1 #16213e);"));
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(24, 10, 24, 10);
    headerLayout->setSpacing(2);

    auto *title = new QLabel(QStringLiteral("Quelltor"), header);
    QFont titleFont = title->font();
    titleFont.setPointSize(22);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: #e0e0ff; background: transparent;"));
    headerLayout->addWidget(title);

    auto *subtitle = new QLabel(tr("Modularer Code-Editor"), header);
    subtitle->setStyleSheet(QStringLiteral("color: #8888bb; background: transparent;"));
    headerLayout->addWidget(subtitle);

    root->addWidget(header);
}

void AboutDialog::addInformation(QVBoxLayout *root)
{
    auto *block = new QVBoxLayout;
    block->setContentsMargins(28, 20, 28, 8);
    block->setSpacing(10);
    addRow(block, tr("Version"), QString::fromLatin1(BuildInfo::version));
    addRow(block, tr("Entwickler"), QStringLiteral("Tamo Rieskant"));
    addRow(block, tr("Projekt"), QStringLiteral("Projekt Funkelmoor"));
    // The library loaded at run time, which may be newer than the one built against.
    addRow(block, tr("Framework"), QStringLiteral("Qt %1").arg(QLatin1String(qVersion())));
    addRow(block, tr("Sprache"), QStringLiteral("C++17 (ISO/IEC 14882:2017)"));
    // Joined to the root layout only after all the rows are in it; addRow gives its labels the
    // dialog as parent directly.
    root->addLayout(block);
}

void AboutDialog::addRow(QVBoxLayout *block, const QString &key, const QString &value)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);

    auto *keyLabel = new QLabel(key, this);
    // Changes a copy of the label's font, so family and size stay as they are; only setFont makes
    // the weight visible.
    QFont keyFont = keyLabel->font();
    keyFont.setWeight(QFont::Bold);
    keyLabel->setFont(keyFont);
    // The fixed width makes the values line up from row to row: 28 margin + 100 key + 12 spacing
    // puts them 140 pixels from the left edge.
    keyLabel->setFixedWidth(100);
    keyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *valueLabel = new QLabel(value, this);
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    row->addWidget(keyLabel, 0);
    row->addWidget(valueLabel, 1);
    block->addLayout(row);
}

void AboutDialog::addButtonRow(QVBoxLayout *root)
{
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 8, 12, 12);
    // Pushes the button to the right edge of the row.
    buttons->addStretch(0);
    auto *closeButton = new QPushButton(tr("Schließen"), this);
    // Lets the Enter key close the dialog as a click does.
    closeButton->setDefault(true);
    closeButton->setFixedWidth(110);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(closeButton);
    root->addLayout(buttons);
}
