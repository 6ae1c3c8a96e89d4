#include "filetree/projecttreeview.h"

#include "testsupport.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QStandardItemModel>

// The view lets go of the old row before a key moves it far; the keys must still leave
// exactly the row they move to current and selected, and a key that goes nowhere must keep
// the row the user had.
class TestProjectTreeView : public QObject
{
    Q_OBJECT

private slots:
    void keysLeaveOneRowCurrentAndSelected_data();
    void keysLeaveOneRowCurrentAndSelected();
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

} // namespace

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
