/*
 * Checks which texts follow Qt's German catalogue once it is installed as a translator. Two
 * data-driven tests run with the real catalogue folder and with an empty one, and compare button
 * or menu texts with the row's expected list; a third compares a main window's texts before and
 * after the installation. Each test holds the translator in a local unique_ptr declared before the
 * widgets it affects, so those widgets go first and the translator leaves the application before
 * the next row starts.
 */
#include "app/mainwindow.h"
#include "app/qttranslation.h"
#include "core/settings.h"
#include "editor/codeeditor.h"
#include "filetree/filetreepanel.h"
#include "filetree/projecttreemodel.h"

#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTranslator>
#include <QTreeView>

#include <memory>

// Qt's own texts follow the German catalogue when it is installed and stay English without
// it; the program's own texts are the same either way.
class TestQtTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deleteQuestionButtons_data();
    void deleteQuestionButtons();
    void editorContextMenu_data();
    void editorContextMenu();
    void programTextsStayAsWritten();

private:
    void addCatalogueRows();
    std::unique_ptr<QTranslator> installFrom(const QString &folder);

    QTemporaryDir emptyFolder;
};

// A failed check here makes Qt Test skip the test functions, so a missing catalogue gives one
// clear message instead of failures in the German rows.
void TestQtTranslation::initTestCase()
{
    QVERIFY2(QFile::exists(QtTranslation::catalogueFolder() + QStringLiteral("/qtbase_de.qm")),
             "Qt's German catalogue is missing: scripts/install-deps installs it "
             "(qt6-translations-l10n)");
    QVERIFY(emptyFolder.isValid());
}

// Both _data functions call this before their first newRow(), because Qt Test needs the columns
// before it takes values.
void TestQtTranslation::addCatalogueRows()
{
    QTest::addColumn<bool>("withCatalogue");
    QTest::addColumn<QStringList>("expected");
}

// The caller owns the translator and must keep it in a variable for the whole test: destroying a
// QTranslator also removes it from the application, and Qt's texts would be English again.
std::unique_ptr<QTranslator> TestQtTranslation::installFrom(const QString &folder)
{
    return std::unique_ptr<QTranslator>(QtTranslation::installGerman(*qApp, folder));
}

void TestQtTranslation::deleteQuestionButtons_data()
{
    addCatalogueRows();
    QTest::newRow("German catalogue") << true << QStringList {"&Ja", "&Nein"};
    QTest::newRow("no catalogue") << false << QStringList {"&Yes", "&No"};
}

void TestQtTranslation::deleteQuestionButtons()
{
    QFETCH(bool, withCatalogue);
    QFETCH(QStringList, expected);
    const auto translator
        = installFrom(withCatalogue ? QtTranslation::catalogueFolder() : emptyFolder.path());
    // The empty folder has to give a null pointer, not an installed but empty translator.
    QCOMPARE(bool(translator), withCatalogue);

    QTemporaryDir project;
    const QString path = project.filePath(QStringLiteral("weg.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    FileTreePanel panel;
    panel.setRootPath(project.path());
    auto *view = panel.findChild<QTreeView *>();
    auto *model = qobject_cast<ProjectTreeModel *>(view->model());
    QVERIFY(model);
    view->setCurrentIndex(model->index(path));

    QStringList buttons;
    // The answerer has to exist before the deletion starts, since the question is answered while
    // that call is still running. The button texts are read before the press that ends the box.
    ModalAnswerer answerer([&](QWidget *widget) {
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            buttons = {box->button(QMessageBox::Yes)->text(), box->button(QMessageBox::No)->text()};
            ModalAnswerer::press(box, QMessageBox::No);
        } else {
            ModalAnswerer::closeDialog(widget);
        }
    });
    // The slot is called by name on the same thread, so it runs directly and has finished when
    // this returns; an unknown name gives false.
    QVERIFY(QMetaObject::invokeMethod(&panel, "onDeleteEntry"));

    // Title and text come joined by a bar. The German wording is expected in both rows, as it is
    // the program's own and not Qt's.
    QCOMPARE(answerer.messages,
             QStringList {QStringLiteral("Datei löschen|Datei wirklich löschen?\n") + path});
    QCOMPARE(buttons, expected);
    QVERIFY(QFile::exists(path));
}

void TestQtTranslation::editorContextMenu_data()
{
    addCatalogueRows();
    // Each entry with its shortcut, which the catalogue names too ("Strg").
    QTest::newRow("German catalogue") << true << QStringList {"&Rückgängig\tStrg+Z",
                                                              "Wieder&herstellen\tStrg+Y",
                                                              "-",
                                                              "&Ausschneiden\tStrg+X",
                                                              "&Kopieren\tStrg+C",
                                                              "Einf&ügen\tStrg+V",
                                                              "Löschen",
                                                              "-",
                                                              "Alles auswählen\tStrg+A"};
    QTest::newRow("no catalogue")
        << false << QStringList {"&Undo\tCtrl+Z",     "&Redo\tCtrl+Y",  "-",      "Cu&t\tCtrl+X",
                                 "&Copy\tCtrl+C",     "&Paste\tCtrl+V", "Delete", "-",
                                 "Select All\tCtrl+A"};
}

void TestQtTranslation::editorContextMenu()
{
    QFETCH(bool, withCatalogue);
    QFETCH(QStringList, expected);
    const auto translator
        = installFrom(withCatalogue ? QtTranslation::catalogueFolder() : emptyFolder.path());

    Settings settings;
    CodeEditor editor(&settings);
    editor.setPlainText(QStringLiteral("int x;\n"));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    // What the window system sends on a right click; the editor opens its menu without
    // waiting for it to close.
    const QPoint at = editor.viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor.viewport()->mapToGlobal(at));
    // An older popup would be taken for the editor's menu by the poll below.
    QVERIFY(!QApplication::activePopupWidget());
    QApplication::sendEvent(editor.viewport(), &event);
    QMenu *menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));

    QStringList entries;
    for (QAction *action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // Closed before the comparison, because a failing QCOMPARE returns at once and would leave the
    // popup open.
    menu->close();
    QCOMPARE(entries, expected);
}

void TestQtTranslation::programTextsStayAsWritten()
{
    // Child objects are visited in a fixed order, so two windows built alike give equal lists
    // position by position.
    const auto textsOf = [](const QWidget &root) {
        QStringList texts {root.windowTitle()};
        for (const QAction *action : root.findChildren<QAction *>())
            texts << action->text() << action->toolTip();
        for (const QAbstractButton *button : root.findChildren<QAbstractButton *>())
            texts << button->text() << button->toolTip();
        for (const QLabel *label : root.findChildren<QLabel *>())
            texts << label->text();
        return texts;
    };
    QStringList plain;
    {
        MainWindow window;
        plain = textsOf(window);
    }
    // Two empty lists would also be equal; this makes sure the comparison below has texts to
    // compare.
    QVERIFY(plain.size() > 20);

    const auto translator = installFrom(QtTranslation::catalogueFolder());
    QVERIFY(translator);
    MainWindow window;
    QCOMPARE(textsOf(window), plain);
}

QUELLTOR_TEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
