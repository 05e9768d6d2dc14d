// test-labels: unit
#include <QtTest>

#include "desktop/notes/noteresources.h"

#include <QImage>

class TestNoteResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void images_data();
    void images();
};

void TestNoteResources::initTestCase()
{
    registerNotesResources();
    registerNotesResources(); // twice does no harm
}

void TestNoteResources::images_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size"); // empty: any
    // The form's button icons: 16 x 16, 14 x 18 and the menu dots, each in
    // three looks.
    for (const char *look : {"Regular", "Hovered", "Pressed"}) {
        QTest::addRow("new note %s", look)
            << QStringLiteral(":/images/newNote_%1.png").arg(QLatin1String(look)) << QSize(16, 16);
        QTest::addRow("trash can %s", look)
            << QStringLiteral(":/images/trashCan_%1.png").arg(QLatin1String(look)) << QSize(14, 18);
        QTest::addRow("dots %s", look)
            << QStringLiteral(":/images/3dots_%1.png").arg(QLatin1String(look)) << QSize();
    }
    // The search field's buttons and what the style sheets and tray name
    // without the leading slash.
    QTest::newRow("clear") << ":images/closeButton.png" << QSize(15, 15);
    QTest::newRow("magnifier") << ":images/magnifyingGlass.png" << QSize(24, 25);
    QTest::newRow("tray") << ":images/notes_system_tray_icon.png" << QSize();
    QTest::newRow("editor background") << ":images/textEdit_background_pattern.png" << QSize();
}

void TestNoteResources::images()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    if (!size.isEmpty())
        QCOMPARE(image.size(), size);
    // Something is drawn: not one colour throughout (the background pattern
    // has its grain).
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; ++y) {
        for (int x = 0; x < image.width() && !varied; ++x)
            varied = image.pixel(x, y) != image.pixel(0, 0);
    }
    QVERIFY(varied);
}

QTEST_GUILESS_MAIN(TestNoteResources)
#include "tst_noteresources.moc"
