/*
 * Checks the about dialog both as built and as shown: its fixed size and title, the flags that
 * reach the window system, the rows of keys and values, and the button that Return presses. Each
 * test builds its own dialog, so no state passes from one to the next. Labels are found by their
 * displayed text, so a change of wording in the dialog needs the same change here.
 */
#include "app/aboutdialog.h"

#include "testsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QWindow>

class TestAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void isFixedSizeWithoutHelpButton();
    void showsFiveRowsWithSelectableValues();
    void returnClosesThroughTheDefaultButton();

private:
    static QLabel *labelWithText(const QDialog &dialog, const QString &text);
};

// Returns the first label whose whole text is equal, or nullptr; the dialog keeps ownership.
// Callers check the pointer before they use it.
QLabel *TestAboutDialog::labelWithText(const QDialog &dialog, const QString &text)
{
    const auto labels = dialog.findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->text() == text)
            return label;
    }
    return nullptr;
}

void TestAboutDialog::isFixedSizeWithoutHelpButton()
{
    AboutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Über Quelltor"));
    // Equal minimum and maximum sizes are what leave no room to resize.
    QCOMPARE(dialog.minimumSize(), QSize(440, 310));
    QCOMPARE(dialog.maximumSize(), QSize(440, 310));
    QVERIFY(labelWithText(dialog, QStringLiteral("Quelltor")));
    QVERIFY(labelWithText(dialog, QStringLiteral("Modularer Code-Editor")));

    // What reaches the window system decides the title bar's buttons; a dialog that asks
    // for the help button shows that this is where the request would be seen.
    QDialog asking;
    asking.setWindowFlag(Qt::WindowContextHelpButtonHint);
    asking.show();
    QVERIFY(QTest::qWaitForWindowExposed(&asking));
    QVERIFY(asking.windowHandle()->flags().testFlag(Qt::WindowContextHelpButtonHint));

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const Qt::WindowFlags shown = dialog.windowHandle()->flags();
    QVERIFY(!shown.testFlag(Qt::WindowContextHelpButtonHint));
    QVERIFY(shown.testFlag(Qt::WindowTitleHint));
    QVERIFY(shown.testFlag(Qt::WindowCloseButtonHint));
    // The window type spans several bits, so it is cut out with the mask and compared whole.
    QCOMPARE(shown & Qt::WindowType_Mask, Qt::Dialog);
}

void TestAboutDialog::showsFiveRowsWithSelectableValues()
{
    AboutDialog dialog;
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("Version"), QString::fromLatin1(BuildInfo::version)},
        {QStringLiteral("Entwickler"), QStringLiteral("Tamo Rieskant")},
        {QStringLiteral("Projekt"), QStringLiteral("Projekt Funkelmoor")},
        {QStringLiteral("Framework"), QStringLiteral("Qt ") + QLatin1String(qVersion())},
        {QStringLiteral("Sprache"), QStringLiteral("C++17 (ISO/IEC 14882:2017)")},
    };
    for (const auto &[key, value] : rows) {
        QLabel *keyLabel = labelWithText(dialog, key);
        QLabel *valueLabel = labelWithText(dialog, value);
        QVERIFY2(keyLabel && valueLabel, qPrintable(key));
        QVERIFY(keyLabel->font().bold());
        QCOMPARE(keyLabel->width(), 100);
        QCOMPARE(keyLabel->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        // Only the mouse selection bit is ruled out for a key, while a value must have exactly
        // that flag and no other.
        QCOMPARE(keyLabel->textInteractionFlags() & Qt::TextSelectableByMouse,
                 Qt::TextInteractionFlags());
        QCOMPARE(valueLabel->textInteractionFlags(), Qt::TextSelectableByMouse);
    }
}

void TestAboutDialog::returnClosesThroughTheDefaultButton()
{
    AboutDialog dialog;
    auto *button = dialog.findChild<QPushButton *>();
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Schließen"));
    QVERIFY(button->isDefault());
    QCOMPARE(button->width(), 110);
    // Return goes to the dialog, not to the button, so only the default button can turn it into a
    // click. The answerer must exist before exec(), which blocks.
    ModalAnswerer answerer([](QWidget *shown) { QTest::keyClick(shown, Qt::Key_Return); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(answerer.answered, 1);
}

QUELLTOR_TEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
