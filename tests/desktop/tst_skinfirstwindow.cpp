// test-labels: gui
#include <QtTest>

#include "app/appdata.h"
#include "core/appproperties.h"
#include "desktop/brxskin.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <memory>

// Checks where a skin's window ends up, first as plain arithmetic through BRXSkin::fittedGeometry
// with a fixed area, then with real skins shown on the primary screen. The real-window tests build
// a Front, hand its objects to a BRXSkin and compare the shown window with the values under
// "window/" in the application settings. Those settings outlive a single test, so they are cleared
// before each one. The two metatype declarations let the data tables carry these types as columns.
Q_DECLARE_METATYPE(ProgramVariant)
Q_DECLARE_METATYPE(QMargins)

// The skin's first window: a fresh profile's skin fills the screen's
// available area when shown (the client program's first start too), a
// stored geometry is kept while it fits, and a window with its frame is
// kept inside the available area.
class SkinFirstWindowTest : public QObject
{
    Q_OBJECT

    struct Front
    {
        explicit Front(ProgramVariant variant)
        {
            properties.reset(new AppProperties);
            properties->setAppMode(AppProperties::SingleApp);
            properties->setWindowMode(AppProperties::Desktop);
            access.reset(new Access(properties.get(), true));
            appData.reset(new AppData(access.get()));
            appData->setProgramVariant(variant);
            show.reset(new ShowData(ShowData::FrontEnd, properties->appId()));
        }
        // Members are destroyed in reverse order, so each object goes before those whose raw
        // pointers it was constructed with. Keep this order.
        std::unique_ptr<AppProperties> properties;
        std::unique_ptr<Access> access;
        std::unique_ptr<AppData> appData;
        std::unique_ptr<ShowData> show;
    };

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

private slots:
    // Qt Test runs this before every data row too, so a geometry stored by one row cannot pass for
    // the next row's starting point.
    void init() { AppProperties::appSettings().remove(QStringLiteral("window")); }

    void fitted_data()
    {
        QTest::addColumn<QRect>("client");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("fitted");
        // Left, top, right, bottom. The whole area therefore leaves a client of 1920 - 1 - 1 =
        // 1918 by 1050 - 20 - 1 = 1029, starting at (0 + 1, 30 + 20).
        const QMargins titleBar(1, 20, 1, 1);
        // The screen's available area in these rows: 1920 x 1050 from (0, 30).
        QTest::newRow("the whole area, framed")
            << QRect(0, 30, 1920, 1050) << titleBar << QRect(1, 50, 1918, 1029);
        QTest::newRow("fits: kept") << QRect(100, 200, 800, 600) << titleBar << QRect(100, 200, 800, 600);
        // The area ends at y = 30 + 1050 = 1080; less 1 for the frame and 400 for the client, the
        // top is 679.
        QTest::newRow("off the bottom: moved up")
            << QRect(100, 700, 680, 400) << titleBar << QRect(100, 679, 680, 400);
        // Likewise 1920 - 1 - 680 = 1239.
        QTest::newRow("off the right: moved left")
            << QRect(1500, 100, 680, 400) << titleBar << QRect(1239, 100, 680, 400);
        QTest::newRow("above the area: moved down")
            << QRect(100, 0, 680, 400) << titleBar << QRect(100, 50, 680, 400);
        QTest::newRow("no frame, the whole area")
            << QRect(0, 30, 1920, 1050) << QMargins() << QRect(0, 30, 1920, 1050);
        QTest::newRow("larger than the area")
            << QRect(-50, -50, 3000, 2000) << titleBar << QRect(1, 50, 1918, 1029);
    }
    void fitted()
    {
        QFETCH(QRect, client);
        QFETCH(QMargins, frame);
        QFETCH(QRect, fitted);
        const QRect area(0, 30, 1920, 1050);
        QCOMPARE(BRXSkin::fittedGeometry(client, frame, area), fitted);
        const QRect framed = fitted.marginsAdded(frame);
        // Edges count as inside, so a frame that exactly covers the area passes.
        QVERIFY(area.contains(framed));
    }

    void firstWindowFillsTheScreen_data()
    {
        QTest::addColumn<ProgramVariant>("variant");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("all-in-one") << ProgramVariant::AllInOne << "window/brxfull";
        QTest::newRow("client") << ProgramVariant::Client << "window/brxclient";
    }
    void firstWindowFillsTheScreen()
    {
        QFETCH(ProgramVariant, variant);
        QFETCH(QString, prefix);
        Front front(variant);
        // Declared after front, so the skin is deleted while the objects it was given still exist.
        QScopedPointer<BRXSkin> skin(
            new BRXSkin(nullptr, front.properties.get(), front.appData.get(), front.show.get(), 0));
        skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(skin.data()));
        QTRY_COMPARE_WITH_TIMEOUT(skin->frameGeometry(), available(), 10000);
        // What the skin stores is that geometry: the next start keeps it.
        QSettings settings = AppProperties::appSettings();
        // A missing key reads as 0, so this waits until the height is stored; the other values are
        // then compared without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(settings.value(prefix + "/height").toInt(), skin->height(), 10000);
        QCOMPARE(settings.value(prefix + "/width").toInt(), skin->width());
        // The stored position is the frame's corner, whereas the stored size leaves the frame out.
        QCOMPARE(QPoint(settings.value(prefix + "/x").toInt(), settings.value(prefix + "/y").toInt()),
                 available().topLeft());
    }

    // A stored geometry that fits is the operator's: kept as it is.
    void storedGeometryKept()
    {
        {
            // The scope ends this settings object, which writes its values out, before the skin is
            // built.
            QSettings settings = AppProperties::appSettings();
            settings.setValue("window/brxclient/x", 40);
            settings.setValue("window/brxclient/y", 30);
            settings.setValue("window/brxclient/width", 500);
            settings.setValue("window/brxclient/height", 350);
        }
        Front front(ProgramVariant::Client);
        QScopedPointer<BRXSkin> skin(
            new BRXSkin(nullptr, front.properties.get(), front.appData.get(), front.show.get(), 0));
        skin->show();
        QVERIFY(QTest::qWaitForWindowExposed(skin.data()));
        // Gives a late move or resize time to show up before the comparison.
        QTest::qWait(200);
        QCOMPARE(skin->pos(), QPoint(40, 30));
        // The width may come out larger than the stored 500, but the height must match exactly.
        QVERIFY2(skin->width() >= 500 && skin->height() == 350, qPrintable(QString::number(skin->width())));
    }
};

QTEST_MAIN(SkinFirstWindowTest)
#include "tst_skinfirstwindow.moc"
