/*
 * Checks that the icon built into the resources for each listed size is a PNG of that width and
 * height, stored uncompressed.
 */
#include "testsupport.h"

#include <QImage>
#include <QResource>

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void iconsAreSquareUncompressedPngs_data();
    void iconsAreSquareUncompressedPngs();
};

void TestResources::iconsAreSquareUncompressedPngs_data()
{
    QTest::addColumn<int>("size");
    for (int size : BuildInfo::iconSizes)
        QTest::addRow("%d", size) << size;
}

void TestResources::iconsAreSquareUncompressedPngs()
{
    QFETCH(int, size);
    const QString path = QStringLiteral(":/icon_%1.png").arg(size);
    QResource resource(path);
    QVERIFY(resource.isValid());
    // QImage would unpack a compressed resource unnoticed, so the stored form is asked of
    // QResource.
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    QImage image;
    QVERIFY(image.load(path, "PNG"));
    QCOMPARE(image.size(), QSize(size, size));
}

QUELLTOR_TEST_MAIN(TestResources)
#include "tst_resources.moc"
