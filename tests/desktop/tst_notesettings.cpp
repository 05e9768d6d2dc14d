// test-labels: gui
#include <QtTest>

#include "desktop/notes/notesettings.h"

#include <QSettings>
#include <QTemporaryDir>

// Checks NoteSettings against a real Settings.ini in a temporary configuration folder. Each test
// opens the settings through NoteSettings::open(), calls one of its writers, syncs, and looks at
// the keys through a second QSettings on the same path. The folder is set once for the whole run,
// so init() removes the file to give each test missing keys to start from.
class TestNoteSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fileAndDatabaseBesideIt();
    void defaultsOnlyWhereMissing();
    void closeKeepsEarlierGeometry_data();
    void closeKeepsEarlierGeometry();

private:
    QTemporaryDir m_base;
};

void TestNoteSettings::initTestCase()
{
    QVERIFY(m_base.isValid());
    // The user folder is read once per process.
    qputenv("XDG_CONFIG_HOME", m_base.path().toUtf8());
}

void TestNoteSettings::init()
{
    // The result is ignored on purpose, since there is no file to remove before the first test.
    QFile::remove(m_base.filePath(QStringLiteral("Lumenfold/Settings.ini")));
}

void TestNoteSettings::fileAndDatabaseBesideIt()
{
    QObject owner;
    QSettings *settings = NoteSettings::open(&owner);
    QCOMPARE(settings->parent(), &owner);
    QCOMPARE(settings->format(), QSettings::IniFormat);
    // With fallbacks on, a key missing here could be answered from a system-wide file, and
    // "missing" would no longer mean missing.
    QVERIFY(!settings->fallbacksEnabled());
    const QString folder = m_base.filePath(QStringLiteral("Lumenfold"));
    QCOMPARE(settings->fileName(), folder + QStringLiteral("/Settings.ini"));
    QCOMPARE(NoteSettings::folder(*settings), folder);
    QCOMPARE(NoteSettings::databasePath(*settings), folder + QStringLiteral("/notes.db"));
}

void TestNoteSettings::defaultsOnlyWhereMissing()
{
    QObject owner;
    QSettings *settings = NoteSettings::open(&owner);
    // One key is set beforehand and two are not, so the first call has to fill in version and
    // windowGeometry but leave splitterSizes at "kept". The second call finds all three present
    // and must change nothing.
    settings->setValue(QStringLiteral("splitterSizes"), QByteArray("kept"));
    NoteSettings::writeDefaults(*settings, QStringLiteral("1.2"), QByteArray("geometry"),
                                QByteArray("splitter"));
    NoteSettings::writeDefaults(*settings, QStringLiteral("9.9"), QByteArray("other"), QByteArray("other"));
    settings->sync();
    QSettings file(m_base.filePath(QStringLiteral("Lumenfold/Settings.ini")), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("version")).toString(), QStringLiteral("1.2"));
    QCOMPARE(file.value(QStringLiteral("windowGeometry")).toByteArray(), QByteArray("geometry"));
    QCOMPARE(file.value(QStringLiteral("splitterSizes")).toByteArray(), QByteArray("kept"));
    // This key is no default; it is written on closing.
    QVERIFY(!file.contains(QStringLiteral("dontShowUpdateWindow")));
}

void TestNoteSettings::closeKeepsEarlierGeometry_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("geometryWritten");
    QTest::newRow("normal") << int(Qt::WindowNoState) << true;
    QTest::newRow("maximised") << int(Qt::WindowMaximized) << false;
    QTest::newRow("full screen") << int(Qt::WindowFullScreen) << false;
}

void TestNoteSettings::closeKeepsEarlierGeometry()
{
    QFETCH(int, state);
    QFETCH(bool, geometryWritten);
    QObject owner;
    QSettings *settings = NoteSettings::open(&owner);
    settings->setValue(QStringLiteral("windowGeometry"), QByteArray("earlier"));
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    window.setWindowState(Qt::WindowStates(state));
    window.show();
    // The state and geometry count only once the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    NoteSettings::writeOnClose(*settings, window, QByteArray("splitter"));
    settings->sync();
    QSettings file(m_base.filePath(QStringLiteral("Lumenfold/Settings.ini")), QSettings::IniFormat);
    const QByteArray geometry = file.value(QStringLiteral("windowGeometry")).toByteArray();
    if (geometryWritten) {
        QVERIFY(geometry != QByteArray("earlier"));
        QWidget restored;
        QVERIFY(restored.restoreGeometry(geometry));
        // Only the size is compared, as a window manager may place the window elsewhere.
        QCOMPARE(restored.size(), QSize(600, 400));
    } else {
        QCOMPARE(geometry, QByteArray("earlier"));
    }
    QCOMPARE(file.value(QStringLiteral("splitterSizes")).toByteArray(), QByteArray("splitter"));
    // toBool() is false for a missing key as well, so its presence is checked separately.
    QVERIFY(file.contains(QStringLiteral("dontShowUpdateWindow")));
    QCOMPARE(file.value(QStringLiteral("dontShowUpdateWindow")).toBool(), false);
}

// Real widgets are shown, which needs the full QApplication.
QTEST_MAIN(TestNoteSettings)
#include "tst_notesettings.moc"
