#include "filetree/projecttreeview.h"

#include "testsupport.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>

// The view finds rows by bisecting where QTreeView walks through them. Where the rows are,
// where scrolling, keys and clicks land, must be just what a plain QTreeView finds; the keys
// must leave exactly one row current and selected, and a key that goes nowhere must keep the
// row the user had.
class TestProjectTreeView : public QObject
{
    Q_OBJECT

private slots:
    void keysLeaveOneRowCurrentAndSelected_data();
    void keysLeaveOneRowCurrentAndSelected();
    void rowsArePlacedAsByQtsOwnView_data();
    void rowsArePlacedAsByQtsOwnView();
    void scrollingToARowMatchesQtsOwnView_data();
    void scrollingToARowMatchesQtsOwnView();
    void keysAndClicksMoveAsInQtsOwnView_data();
    void keysAndClicksMoveAsInQtsOwnView();
};

namespace {

// A folder "ordner" of 200 files between two files, "a" and "z", with the folder expanded.
struct Fixture
{
    Fixture()
    {
        auto *folder = new QStandardItem(QStringLiteral("ordner"));
        for (int row = 0; row < 200; ++row)
            folder->appendRow(new QStandardItem(QStringLiteral("datei%1").arg(row)));
        model.appendRow(new QStandardItem(QStringLiteral("a")));
        model.appendRow(folder);
        model.appendRow(new QStandardItem(QStringLiteral("z")));
        view.setModel(&model);
        view.setUniformRowHeights(true);
        view.resize(300, 400);
        view.expand(folder->index());
        view.show();
    }

    // "a", "ordner", "z" or "ordner/datei<row>".
    QModelIndex at(const QString &path) const
    {
        const QStringList parts = path.split(QLatin1Char('/'));
        QModelIndex index = model.findItems(parts.first()).first()->index();
        if (parts.size() > 1)
            index = model.index(parts.at(1).mid(5).toInt(), 0, index);
        return index;
    }

    QString pathOf(const QModelIndex &index) const
    {
        const QString name = index.data().toString();
        return index.parent().isValid() ? index.parent().data().toString() + '/' + name : name;
    }

    QStandardItemModel model;
    ProjectTreeView view;
};

// The same nested tree in this view and in a plain QTreeView beside it, alike in every
// setting: "a", "ordner" (expanded: 40 files with "unter" among them, expanded, holding 15
// files and "tief", collapsed), "zu" (collapsed) and "z". The file "datei5" cannot be chosen.
// The settings are those of the current row of the test's data table.
struct TwinViews
{
    TwinViews()
    {
        QFETCH(int, mode);
        QFETCH(bool, decorated);
        QFETCH(bool, wide);
        QFETCH(int, rows);
        QFETCH(int, pixels);
        auto *folder = new QStandardItem(QStringLiteral("ordner"));
        auto *inner = new QStandardItem(QStringLiteral("unter"));
        auto *deep = new QStandardItem(QStringLiteral("tief"));
        auto *closed = new QStandardItem(QStringLiteral("zu"));
        for (int row = 0; row < 40; ++row) {
            folder->appendRow(new QStandardItem(QStringLiteral("datei%1").arg(row)));
            if (row == 5)
                folder->child(row)->setEnabled(false);
            if (row == 20)
                folder->appendRow(inner);
        }
        for (int row = 0; row < 15; ++row)
            inner->appendRow(new QStandardItem(QStringLiteral("innen%1").arg(row)));
        inner->appendRow(deep);
        for (int row = 0; row < 5; ++row) {
            deep->appendRow(new QStandardItem(QStringLiteral("tief%1").arg(row)));
            closed->appendRow(new QStandardItem(QStringLiteral("zu%1").arg(row)));
        }
        model.appendRow(new QStandardItem(QStringLiteral("a")));
        model.appendRow(folder);
        model.appendRow(closed);
        model.appendRow(new QStandardItem(QStringLiteral("z")));
        for (QTreeView *each : both()) {
            each->setModel(&model);
            each->setUniformRowHeights(true);
            each->setVerticalScrollMode(QAbstractItemView::ScrollMode(mode));
            each->setRootIsDecorated(decorated);
            each->setHeaderHidden(true);
            if (wide) {
                each->header()->setStretchLastSection(false);
                each->setColumnWidth(0, 700);
            }
            each->resize(300, 400);
            each->expand(folder->index());
            each->expand(inner->index());
            each->show();
            const int row = each->visualRect(model.index(0, 0)).height();
            each->resize(300, each->height() - each->viewport()->height() + rows * row + pixels);
        }
    }

    QList<QTreeView *> both() { return {&ours, &plain}; }

    // Every index of the model, shown or not, in the order a tree shows them.
    QModelIndexList everyIndex(const QModelIndex &parent = {}) const
    {
        QModelIndexList found;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            found << index << everyIndex(index);
        }
        return found;
    }

    // The shown rows, walked one by one as QTreeView lists them.
    QModelIndexList shownRows() const
    {
        QModelIndexList rows;
        for (QModelIndex index = model.index(0, 0); index.isValid();
             index = plain.indexBelow(index))
            rows << index;
        return rows;
    }

    void scrollBoth(int down, int across)
    {
        for (QTreeView *each : both()) {
            each->verticalScrollBar()->setValue(down);
            each->horizontalScrollBar()->setValue(across);
        }
    }

    QStandardItemModel model;
    ProjectTreeView ours;
    QTreeView plain;
};

// The views are `rows` rows and `pixels` pixels high.
void addTwinRows()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("decorated");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pixels");
    const int perItem = QAbstractItemView::ScrollPerItem;
    const int perPixel = QAbstractItemView::ScrollPerPixel;
    QTest::newRow("per item") << perItem << true << false << 0 << 400;
    QTest::newRow("per pixel") << perPixel << true << false << 0 << 400;
    QTest::newRow("per item, no root decoration, wide column")
        << perItem << false << true << 0 << 400;
    QTest::newRow("per pixel, wide column") << perPixel << true << true << 0 << 400;
    QTest::newRow("per item, twelve rows high") << perItem << true << false << 12 << 0;
    QTest::newRow("per pixel, twelve rows high") << perPixel << true << false << 12 << 0;
    QTest::newRow("per pixel, twelve rows and a pixel high")
        << perPixel << true << false << 12 << 1;
    QTest::newRow("per pixel, lower than a row") << perPixel << true << false << 0 << 8;
}

} // namespace

void TestProjectTreeView::rowsArePlacedAsByQtsOwnView_data()
{
    addTwinRows();
}

// Bisecting must find each shown row where QTreeView's walk finds it, and must give up, not
// guess, for a row in a collapsed folder.
void TestProjectTreeView::rowsArePlacedAsByQtsOwnView()
{
    TwinViews twins;
    const QModelIndexList shown = twins.shownRows();
    QCOMPARE(shown.size(), 61);
    const QScrollBar *bar = twins.plain.verticalScrollBar();
    for (const int down : {0, bar->maximum() / 2 + 1, bar->maximum()}) {
        twins.scrollBoth(down, 150);
        for (const QModelIndex &index : twins.everyIndex()) {
            const QString name = index.data().toString();
            QCOMPARE(twins.ours.shownRowOf(index), int(shown.indexOf(index)));
            QVERIFY2(twins.ours.visualRect(index) == twins.plain.visualRect(index),
                     qPrintable(name));
        }
    }
}

void TestProjectTreeView::scrollingToARowMatchesQtsOwnView_data()
{
    addTwinRows();
}

// From the top, the middle and the bottom, every row in turn, and once a row of a folder
// expanded just before, whose rows QTreeView has not laid out yet.
void TestProjectTreeView::scrollingToARowMatchesQtsOwnView()
{
    TwinViews twins;
    const QScrollBar *bar = twins.plain.verticalScrollBar();
    const QList<int> starts {0, bar->maximum() / 2 + 1, bar->maximum()};
    for (const int down : starts) {
        for (const QModelIndex &index : twins.shownRows()) {
            twins.scrollBoth(down, 150);
            twins.ours.scrollTo(index);
            twins.plain.scrollTo(index);
            const QString where
                = QStringLiteral("%1 from %2").arg(index.data().toString()).arg(down);
            QVERIFY2(twins.ours.verticalScrollBar()->value() == bar->value(), qPrintable(where));
            QVERIFY2(twins.ours.horizontalScrollBar()->value()
                         == twins.plain.horizontalScrollBar()->value(),
                     qPrintable(where));
        }
    }

    const QModelIndex closed = twins.model.index(2, 0);
    twins.scrollBoth(0, 0);
    for (QTreeView *each : twins.both()) {
        each->expand(closed);
        each->scrollTo(twins.model.index(4, 0, closed));
    }
    QCOMPARE(twins.ours.verticalScrollBar()->value(), bar->value());
    QVERIFY(bar->value() > 0);
}

void TestProjectTreeView::keysAndClicksMoveAsInQtsOwnView_data()
{
    addTwinRows();
}

// Every row in turn current and in view, then each key that moves up or down, and clicks on
// rows; the current row, the selection and the scroll bars must be QTreeView's.
void TestProjectTreeView::keysAndClicksMoveAsInQtsOwnView()
{
    TwinViews twins;
    const auto compareBoth = [&](const QString &where) {
        QVERIFY2(twins.ours.currentIndex() == twins.plain.currentIndex(), qPrintable(where));
        QVERIFY2(twins.ours.selectionModel()->selectedIndexes()
                     == twins.plain.selectionModel()->selectedIndexes(),
                 qPrintable(where));
        QVERIFY2(twins.ours.verticalScrollBar()->value()
                     == twins.plain.verticalScrollBar()->value(),
                 qPrintable(where));
    };
    for (const QModelIndex &index : twins.shownRows()) {
        for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                                  Qt::Key_Home, Qt::Key_End}) {
            for (QTreeView *each : twins.both()) {
                each->setCurrentIndex(index);
                QTest::keyClick(each, key);
            }
            compareBoth(QStringLiteral("key %1 from %2").arg(key).arg(index.data().toString()));
        }
    }

    twins.scrollBoth(twins.plain.verticalScrollBar()->maximum() / 2, 0);
    const int bottom = twins.plain.viewport()->height();
    for (const int y : {2, bottom / 3, bottom - 3}) {
        for (QTreeView *each : twins.both())
            QTest::mouseClick(each->viewport(), Qt::LeftButton, {}, QPoint(150, y));
        compareBoth(QStringLiteral("click at %1").arg(y));
    }
}

void TestProjectTreeView::keysLeaveOneRowCurrentAndSelected_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    QTest::newRow("End from the top") << "a" << int(Qt::Key_End) << "z";
    QTest::newRow("Home from the bottom") << "z" << int(Qt::Key_Home) << "a";
    QTest::newRow("End at the end stays") << "z" << int(Qt::Key_End) << "z";
    QTest::newRow("Home at the top stays") << "a" << int(Qt::Key_Home) << "a";
    QTest::newRow("Down into the folder") << "ordner" << int(Qt::Key_Down) << "ordner/datei0";
    QTest::newRow("Up out of the folder") << "ordner/datei0" << int(Qt::Key_Up) << "ordner";
    QTest::newRow("Left to the folder") << "ordner/datei7" << int(Qt::Key_Left) << "ordner";
    QTest::newRow("Left on an expanded folder stays") << "ordner" << int(Qt::Key_Left) << "ordner";
    QTest::newRow("Page down") << "a" << int(Qt::Key_PageDown) << "";
}

void TestProjectTreeView::keysLeaveOneRowCurrentAndSelected()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    Fixture fixture;
    QTreeView &view = fixture.view;
    view.setCurrentIndex(fixture.at(from));
    QCOMPARE(view.selectionModel()->selectedIndexes(), QModelIndexList {fixture.at(from)});

    QSignalSpy changes(view.selectionModel(), &QItemSelectionModel::currentChanged);
    QTest::keyClick(&view, Qt::Key(key));

    const QModelIndex current = view.currentIndex();
    QVERIFY(current.isValid());
    if (to.isEmpty())
        QVERIFY(view.visualRect(current).top() > view.visualRect(fixture.at(from)).top());
    else
        QCOMPARE(fixture.pathOf(current), to);
    QCOMPARE(view.selectionModel()->selectedIndexes(), QModelIndexList {current});
    // A key that goes nowhere leaves the current row alone, without a moment of none.
    if (to == from)
        QCOMPARE(changes.count(), 0);
}

QUELLTOR_TEST_MAIN(TestProjectTreeView)
#include "tst_projecttreeview.moc"
