/*
 * Runs sortWhileWanted on repeatable random vectors, first with a callback that keeps agreeing,
 * then with one that refuses after a set number of calls. A finished sort must equal std::sort's
 * result item by item, while an abandoned one need only hold the same items.
 */
#include "filetree/sortwhilewanted.h"

#include "testsupport.h"

#include <QRandomGenerator>

#include <algorithm>
#include <vector>

// The sort in slices must give std::sort's order for every count around the slice boundaries,
// and once no longer wanted must stop at once without losing or doubling an item.
class TestSortWhileWanted : public QObject
{
    Q_OBJECT

private slots:
    void sortsAsStdSort_data();
    void sortsAsStdSort();
    void stopsWhenNoLongerWanted();
};

namespace {

std::vector<int> randomItems(int count, quint32 seed)
{
    // The + 1 keeps the exclusive bound at 1 or more for counts below 3; a count of 23 draws from
    // 0 to 7.
    QRandomGenerator random(seed);
    std::vector<int> items(static_cast<std::size_t>(count));
    // Few distinct values, so that equal items meet across slices.
    for (int &item : items)
        item = int(random.bounded(count / 3 + 1));
    return items;
}

} // namespace

void TestSortWhileWanted::sortsAsStdSort_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("slice");
    QTest::newRow("nothing") << 0 << 4;
    QTest::newRow("one item") << 1 << 4;
    QTest::newRow("one short of a slice") << 3 << 4;
    QTest::newRow("one slice") << 4 << 4;
    QTest::newRow("one past a slice") << 5 << 4;
    QTest::newRow("two slices") << 8 << 4;
    // 23 items make five full slices and a rest of 3.
    QTest::newRow("an odd number of slices and a rest") << 23 << 4;
    QTest::newRow("many slices") << 1000 << 7;
    QTest::newRow("slices of one") << 37 << 1;
}

void TestSortWhileWanted::sortsAsStdSort()
{
    QFETCH(int, count);
    QFETCH(int, slice);
    for (quint32 seed = 1; seed <= 20; ++seed) {
        std::vector<int> items = randomItems(count, seed);
        std::vector<int> expected = items;
        std::sort(expected.begin(), expected.end());
        QVERIFY(sortWhileWanted(
            items, std::less<int>(), [] { return true; }, std::size_t(slice)));
        // Equal ints look alike, so this says nothing about stability.
        QVERIFY2(items == expected, qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
}

void TestSortWhileWanted::stopsWhenNoLongerWanted()
{
    // The last round, with 11 agreements, needs the sort to ask at least 12 times for 40 items in
    // slices of 4, or it would finish and return true.
    for (int allowed = 0; allowed < 12; ++allowed) {
        std::vector<int> items = randomItems(40, quint32(allowed + 1));
        std::vector<int> before = items;
        int asked = 0;
        const bool done = sortWhileWanted(
            items, std::less<int>(), [&] { return ++asked <= allowed; }, 4);
        QVERIFY(!done);
        // One refusal must end the asking: with allowed at 3, the fourth call is the last.
        QCOMPARE(asked, allowed + 1);
        std::sort(items.begin(), items.end());
        std::sort(before.begin(), before.end());
        QCOMPARE(items, before);
    }
}

QUELLTOR_TEST_MAIN(TestSortWhileWanted)
#include "tst_sortwhilewanted.moc"
