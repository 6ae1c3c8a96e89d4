/*
 * Checks Settings against the INI file behind it: the defaults without a file, values written and
 * read back, and contents a user might have typed or damaged. init() removes the file before each
 * test and data row, and writeIni() puts raw bytes in its place before a Settings object is built.
 * Plain QSettings objects serve as a second view of the same file, to check key names and to
 * change a value from outside.
 */
#include "core/settings.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QStandardPaths>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaultsOnFirstStart();
    void writtenValuesReadBack();
    void wrongTypedValuesFollowVariantConversion_data();
    void wrongTypedValuesFollowVariantConversion();
    void unusableFileBehavesAsEmptyStore_data();
    void unusableFileBehavesAsEmptyStore();
    void valuesAreReadAtTheMomentOfUse();
    void fontWrittenByHand_data();
    void fontWrittenByHand();

private:
    static QString iniPath();
    static void writeIni(const QByteArray &contents);
};

// Spelled out here without asking Settings, so a change of the storage place shows up as a
// failure.
QString TestSettings::iniPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Quelltor/Quelltor.ini");
}

void TestSettings::writeIni(const QByteArray &contents)
{
    // QFile creates the file but not its folder, which may not exist yet on a first run. The data
    // reaches the disk when the local QFile closes on return.
    QDir().mkpath(QFileInfo(iniPath()).absolutePath());
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

void TestSettings::init()
{
    QFile::remove(iniPath());
}

void TestSettings::defaultsOnFirstStart()
{
    Settings settings;
    const QFont font = settings.editorFont();
    // family() gives the requested name and not the font found for it, so this holds whether or
    // not such a font is installed.
    QCOMPARE(font.family(), QStringLiteral("Monospace"));
    QCOMPARE(font.pointSize(), 11);
    QVERIFY(!font.italic());
    QCOMPARE(font.styleHint(), QFont::Monospace);
    QCOMPARE(font.styleStrategy(), QFont::PreferDefault);
    QCOMPARE(settings.tabSize(), 4);
    QCOMPARE(settings.useSpacesForTabs(), true);
    QCOMPARE(settings.darkMode(), false);
    QCOMPARE(settings.lastProjectPath(), QString());
    QCOMPARE(settings.fileTreeWidth(), 240);
    QCOMPARE(settings.openFiles(), QStringList());
    QCOMPARE(settings.activeFile(), QString());
    // Asking for a default must not store it, so the getters above leave no file behind.
    QVERIFY(!QFile::exists(iniPath()));
}

void TestSettings::writtenValuesReadBack()
{
    {
        Settings settings;
        settings.setDarkMode(true);
        settings.setLastProjectPath(QStringLiteral("/srv/project"));
        // Zero is a valid width and must not be taken for an unset one.
        settings.setFileTreeWidth(0);
        settings.setOpenFiles({QStringLiteral("/a.cpp"), QStringLiteral("/b.php")});
        settings.setActiveFile(QStringLiteral("/b.php"));
    }
    QSettings raw(iniPath(), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("appearance/darkMode")).toBool(), true);
    QCOMPARE(raw.value(QStringLiteral("project/lastPath")).toString(),
             QStringLiteral("/srv/project"));
    // A missing key would give 0 here as well; the later read through Settings, where a missing
    // key gives 240, tells the two apart.
    QCOMPARE(raw.value(QStringLiteral("layout/fileTreeWidth")).toInt(), 0);
    QCOMPARE(raw.value(QStringLiteral("session/activeFile")).toString(), QStringLiteral("/b.php"));

    Settings reread;
    QCOMPARE(reread.darkMode(), true);
    QCOMPARE(reread.fileTreeWidth(), 0);
    QCOMPARE(reread.openFiles(), QStringList({QStringLiteral("/a.cpp"), QStringLiteral("/b.php")}));
    QCOMPARE(reread.activeFile(), QStringLiteral("/b.php"));
}

void TestSettings::wrongTypedValuesFollowVariantConversion_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("tabSize");
    QTest::addColumn<int>("fileTreeWidth");
    QTest::addColumn<bool>("darkMode");
    // The default stands in for a missing key, not for a bad value: "wide" gives 0 and not 4,
    // "abc" gives 0 and not 240.
    QTest::newRow("non-numeric numbers read 0")
        << QByteArray("[editor]\ntabSize=wide\n[layout]\nfileTreeWidth=abc\n") << 0 << 0 << false;
    QTest::newRow("zero tab size is not clamped")
        << QByteArray("[editor]\ntabSize=0\n") << 0 << 240 << false;
    // Settings passes such numbers on unchanged, so code that uses them has to cope with zero and
    // negative values.
    QTest::newRow("negative values pass through")
        << QByteArray("[editor]\ntabSize=-5\n[layout]\nfileTreeWidth=-1\n") << -5 << -1 << false;
    QTest::newRow("boolean words")
        << QByteArray("[appearance]\ndarkMode=true\n") << 4 << 240 << true;
    // QVariant turns a string into false only if it is empty, "0" or "false"; "maybe" is none of
    // these and so reads as true.
    QTest::newRow("boolean garbage reads true")
        << QByteArray("[appearance]\ndarkMode=maybe\n") << 4 << 240 << true;
}

void TestSettings::wrongTypedValuesFollowVariantConversion()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, tabSize);
    QFETCH(int, fileTreeWidth);
    QFETCH(bool, darkMode);
    writeIni(ini);
    Settings settings;
    QCOMPARE(settings.tabSize(), tabSize);
    QCOMPARE(settings.fileTreeWidth(), fileTreeWidth);
    QCOMPARE(settings.darkMode(), darkMode);
}

void TestSettings::unusableFileBehavesAsEmptyStore_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("empty file") << QByteArray();
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end and leave an empty array.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[[[=\n\x01\x02", 10);
    QTest::newRow("section without keys") << QByteArray("[editor\n=\n==\n");
}

void TestSettings::unusableFileBehavesAsEmptyStore()
{
    QFETCH(QByteArray, ini);
    writeIni(ini);
    Settings settings;
    // The same values as without any file: a file that can't be parsed counts as one without keys.
    QCOMPARE(settings.tabSize(), 4);
    QCOMPARE(settings.useSpacesForTabs(), true);
    QCOMPARE(settings.editorFont().family(), QStringLiteral("Monospace"));
    QCOMPARE(settings.openFiles(), QStringList());
}

void TestSettings::valuesAreReadAtTheMomentOfUse()
{
    Settings settings;
    QCOMPARE(settings.tabSize(), 4);
    {
        // Names the scope, organisation and application instead of a path; both ways have to lead
        // to the file that Settings reads.
        QSettings other(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quelltor"),
                        QStringLiteral("Quelltor"));
        // The destructor at the end of the block writes the value out. The existing Settings
        // object, which has already answered 4, must then come to return 8.
        other.setValue(QStringLiteral("editor/tabSize"), 8);
    }
    // A second QSettings on the same file is noticed once its change is on disk.
    QTRY_COMPARE(settings.tabSize(), 8);
}

void TestSettings::fontWrittenByHand_data()
{
    QTest::addColumn<QByteArray>("line"); // in [editor]
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("bold");
    // An unquoted comma makes QSettings return a string list, here "DejaVu Sans Mono" and "14",
    // while the quoted row arrives as one string. Settings has to accept both forms.
    QTest::newRow("family and size") << QByteArray("font=DejaVu Sans Mono,14") << 14 << false;
    QTest::newRow("quoted") << QByteArray("font=\"DejaVu Sans Mono,14\"") << 14 << false;
    QTest::newRow("blanks around the comma")
        << QByteArray("font=DejaVu Sans Mono , 14") << 14 << false;
    // The fifth field is the weight, and 700 is QFont::Bold, hence the true in the last column.
    QTest::newRow("Qt's whole description")
        << QByteArray("font=DejaVu Sans Mono,12,-1,5,700,0,0,0,0,0") << 12 << true;
}

void TestSettings::fontWrittenByHand()
{
    QFETCH(QByteArray, line);
    QFETCH(int, pointSize);
    QFETCH(bool, bold);
    writeIni("[editor]\n" + line + "\n");
    Settings settings;
    const QFont font = settings.editorFont();
    QCOMPARE(font.family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(font.pointSize(), pointSize);
    QCOMPARE(font.bold(), bold);
    // QFontInfo describes the font actually used, so a substitute has to be fixed pitch too if the
    // named family is not installed.
    QVERIFY(QFontInfo(font).fixedPitch());
}

QUELLTOR_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
