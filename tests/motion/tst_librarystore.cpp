/*
 * Exercises the in-memory library store through its calls and signals: creating, removing and
 * reordering entries, counting versions, and JSON import and export. Cases build their own Library
 * on the stack, so no entries pass from one to the next. Version steps and libChanged come from
 * timers, so a case attaches its spies, makes its changes, then polls or calls settle() to run the
 * event loop before comparing counts. FourEntries supplies a known starting order, which names()
 * reads back after a removal or move.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include "core/utils.h"
#include "motion/library/configlib.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"
#include "motion/library/objectlib.h"
#include "motion/library/showlib.h"
#include "motion/library/taglib.h"

namespace {

// Keeps the store's own list order, so comparing the result checks positions as well as content.
QList<QString> names(const Library &library, int type)
{
    QList<QString> list;
    for (const OneLib *entry : library.libsOfType(type))
        list.append(entry->name());
    return list;
}

// A library with the entries A, B, C, D of one kind.
struct FourEntries
{
    Library library;
    // Creation order, independent of the library's list, so index 1 still means B after a move.
    // The library owns the objects: a pointer here dangles once its entry is removed and deleted.
    QList<OneLib *> entries;
    explicit FourEntries(int type = OneLib::ImageLib)
    {
        for (const char *name : {"A", "B", "C", "D"}) {
            OneLib *entry = library.createOneLib(type);
            // Replaces the generated name, such as "Image 1", with one letter, so a joined order
            // reads "ABCD".
            entry->fromJson(QJsonObject{{"uuid", "x"}, {"name", QLatin1String(name)}, {"version", 1}});
            entries.append(entry);
        }
    }
};

// Waits until a burst's timers have fired (500 ms after the last change).
void settle()
{
    // Covers two 500 ms delays in a row with 200 ms to spare. qWait() runs the event loop; a plain
    // sleep would let no timer fire.
    QTest::qWait(1200);
}

} // namespace

// The store: factory, copies, removal, moves, versions and change notices.
class LibraryStoreTest : public QObject
{
    Q_OBJECT
private slots:
    // An empty class name marks a type the factory must refuse with null; 9 and -1 lie just
    // outside the valid range 0 to 8.
    void factoryKinds_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("name");
        QTest::newRow("config") << 0 << "ConfigLib"
                                << "Config 1";
        QTest::newRow("object") << 1 << "ObjectLib"
                                << "Object 1";
        // Types 2 to 4 share one class, so only libType() and the name tell them apart.
        QTest::newRow("machine") << 2 << "TagLib"
                                 << "Machine 1";
        QTest::newRow("controller") << 3 << "TagLib"
                                    << "Controller 1";
        QTest::newRow("safety") << 4 << "TagLib"
                                << "Safety 1";
        QTest::newRow("io") << 5 << "IOLib"
                            << "IO 1";
        QTest::newRow("mesh") << 6 << "MeshLib"
                              << "Mesh 1";
        QTest::newRow("image") << 7 << "ImageLib"
                               << "Image 1";
        QTest::newRow("show") << 8 << "ShowLib"
                              << "Show 1";
        QTest::newRow("9") << 9 << ""
                           << "";
        QTest::newRow("-1") << -1 << ""
                            << "";
    }

    void factoryKinds()
    {
        QFETCH(int, type);
        QFETCH(QString, className);
        QFETCH(QString, name);
        Library library;
        QSignalSpy added(&library, &Library::oneLibAdded);
        QSignalSpy changed(&library, &Library::libChanged);
        OneLib *entry = library.createOneLib(type);
        if (className.isEmpty()) {
            QVERIFY(!entry);
            // Longer than the 500 ms delay, so a timer started by a refused type would show in the
            // counts below.
            QTest::qWait(700);
            QCOMPARE(added.count(), 0);
            QCOMPARE(changed.count(), 0);
            QCOMPARE(library.localVersion(), 0);
            return;
        }
        QVERIFY(entry);
        QCOMPARE(QString::fromLatin1(entry->metaObject()->className()), className);
        QCOMPARE(int(entry->libType()), type);
        QCOMPARE(entry->name(), name);
        QCOMPARE(added.count(), 1);
        // Qt deletes children with their parent, so a case never frees an entry itself.
        QCOMPARE(entry->parent(), &library);
    }

    // Three additions within 500 ms: one step and one libChanged, 500 ms
    // after the third; an entry edit gives two libChanged and one step.
    void burstsStepOnce()
    {
        Library library;
        QSignalSpy changed(&library, &Library::libChanged);
        QSignalSpy added(&library, &Library::oneLibAdded);
        for (int i = 0; i < 3; ++i)
            library.createOneLib(OneLib::ConfigLib);
        QCOMPARE(added.count(), 3);
        // Still 0 because the event loop has not run since the first addition; oneLibAdded, by
        // contrast, is emitted directly.
        QCOMPARE(changed.count(), 0);
        QVERIFY(changed.wait(5000));
        settle();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(library.localVersion(), 1);

        // The cast is valid because type 0 is always created as ConfigLib, which factoryKinds
        // checks.
        auto *config = static_cast<ConfigLib *>(library.libsOfType(0).first());
        // Both edits fall into one burst: two more libChanged take the count from 1 to 3, and one
        // step takes the version from 1 to 2.
        config->setSetting(3, 12.5);
        config->setName(QStringLiteral("Fast"));
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 3, 5000);
        settle();
        QCOMPARE(changed.count(), 3);
        QCOMPARE(library.localVersion(), 2);
    }

    // Applied JSON reports the entry's change but steps no version.
    void importStepsOnlyForTheAddition()
    {
        Library library;
        QSignalSpy changed(&library, &Library::libChanged);
        QCOMPARE(library.importJsonArray({QJsonObject{{"uuid", Utils::uuidToText(QUuid::createUuid())},
                                                      {"libtype", "showlib"},
                                                      {"version", 4},
                                                      {"name", "Gala"}}}),
                 1);
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
        settle();
        QCOMPARE(library.localVersion(), 1); // the addition alone
        // The entry keeps the version from its JSON, 4, while the library's own count stands at 1.
        QCOMPARE(library.libsOfType(8).first()->version(), 4);
    }

    // Removal: the signal while the entry is listed and alive, then out of
    // the list, deleted later. An entry not in the given kind's list is
    // left alone.
    void removal()
    {
        FourEntries four(OneLib::MeshLib);
        Library &library = four.library;
        OneLib *b = four.entries.at(1);
        // QPointer turns null when the object is destroyed, which separates "out of the list" from
        // "deleted"; b itself would just dangle.
        QPointer<OneLib> alive(b);
        bool listedDuringSignal = false;
        // Sender and receiver share a thread, so the lambda runs inside removeOneLib and sees the
        // list at the moment of the signal. A failed QCOMPARE leaves only the lambda, and the flag
        // then stays false.
        const auto watch =
            connect(&library, &Library::oneLibRemoved, this, [&](OneLib::LibType type, const QUuid &uuid) {
                QCOMPARE(type, OneLib::MeshLib);
                QCOMPARE(uuid, alive->uuid());
                listedDuringSignal = library.libsOfType(type).contains(alive.data());
            });
        QVERIFY(!library.removeOneLib(OneLib::ImageLib, b)); // another kind's list
        QVERIFY(!library.removeOneLib(OneLib::MeshLib, nullptr));
        QVERIFY(library.libsOfType(OneLib::MeshLib).contains(b));
        QVERIFY(library.removeOneLib(OneLib::MeshLib, b));
        QVERIFY(listedDuringSignal);
        // The lambda dereferences alive, which is null by the time clearOfType emits the same
        // signal, so it must be disconnected first.
        disconnect(watch);
        QVERIFY(alive); // deleted later
        QCOMPARE(names(library, OneLib::MeshLib), (QList<QString>{"A", "C", "D"}));
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 5000);

        // Clearing a kind goes last first, each with its signal.
        QSignalSpy removed(&library, &Library::oneLibRemoved);
        library.clearOfType(OneLib::MeshLib);
        QCOMPARE(removed.count(), 3);
        // The list is A, C, D, so last first gives indices 3, 2, 0. Reading uuids from removed
        // entries relies on their deletion waiting for the event loop.
        QCOMPARE(removed.at(0).at(1).value<QUuid>(), four.entries.at(3)->uuid());
        QCOMPARE(removed.at(1).at(1).value<QUuid>(), four.entries.at(2)->uuid());
        QCOMPARE(removed.at(2).at(1).value<QUuid>(), four.entries.at(0)->uuid());
        QVERIFY(library.libsOfType(OneLib::MeshLib).isEmpty());
    }

    void moves_data()
    {
        // A from of -1 means the entry's current position. A finalFrom of -1 marks a refused move:
        // order kept, no signal, no version step.
        QTest::addColumn<int>("moved");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("finalFrom");
        QTest::addColumn<int>("finalTo");
        QTest::newRow("own position to front") << 2 << -1 << 0 << "CABD" << 2 << 0;
        // Valid targets for four entries are 0 to 3, so 4 becomes 0 and B goes to the front.
        QTest::newRow("past the end wraps to the front") << 1 << -1 << 4 << "BACD" << 1 << 0;
        QTest::newRow("negative to the end") << 0 << -1 << -1 << "BCDA" << 0 << 3;
        QTest::newRow("given position") << 3 << 3 << 1 << "ADBC" << 3 << 1;
        QTest::newRow("to itself still reported") << 1 << 1 << 1 << "ABCD" << 1 << 1;
        // B is at 1, not 2, so the move is refused.
        QTest::newRow("from that is not the entry's position") << 1 << 2 << 0 << "ABCD" << -1 << -1;
    }

    void moves()
    {
        QFETCH(int, moved);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, order);
        QFETCH(int, finalFrom);
        QFETCH(int, finalTo);
        FourEntries four;
        // Lets the step from the four additions run first, so only the move can raise the version
        // read next.
        settle();
        const int version = four.library.localVersion();
        QSignalSpy reordered(&four.library, &Library::oneLibReordered);
        // Must precede the call. QtTest fails the case if the announced warning does not arrive.
        if (finalFrom < 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Library:"));
        four.library.moveOneLib(OneLib::ImageLib, four.entries.at(moved), from, to);
        QCOMPARE(names(four.library, OneLib::ImageLib).join(QString()), order);
        QCOMPARE(reordered.count(), finalFrom < 0 ? 0 : 1);
        if (finalFrom >= 0) {
            QCOMPARE(reordered.first().at(1).value<OneLib *>(), four.entries.at(moved));
            // The signal carries resolved positions, not the arguments: moving B from -1 to 4
            // reports 1 and 0.
            QCOMPARE(reordered.first().at(2).toInt(), finalFrom);
            QCOMPARE(reordered.first().at(3).toInt(), finalTo);
        }
        settle();
        QCOMPARE(four.library.localVersion(), version + (finalFrom < 0 ? 0 : 1));
    }

    // An index's version is taken when it differs (a pending step dropped);
    // an equal one lets the pending step run.
    void setLocalVersion_data()
    {
        QTest::addColumn<QJsonObject>("index");
        QTest::addColumn<int>("expected");
        QTest::newRow("differs: pending step dropped") << QJsonObject{{"version", 7}} << 7;
        QTest::newRow("equal: pending step runs") << QJsonObject{{"version", 3}} << 4;
        // The string "7" is no JSON number, so the index is ignored and the pending step takes 3
        // to 4.
        QTest::newRow("no number") << QJsonObject{{"version", "7"}} << 4;
    }

    void setLocalVersion()
    {
        QFETCH(QJsonObject, index);
        QFETCH(int, expected);
        Library library;
        library.setLocalVersion(QJsonObject{{"version", 3}});
        settle();
        QCOMPARE(library.localVersion(), 3);
        library.createOneLib(OneLib::ConfigLib); // a pending step
        library.setLocalVersion(index);
        settle();
        QCOMPARE(library.localVersion(), expected);

        QSignalSpy online(&library, &Library::onlineVersionChanged);
        library.setOnlineVersion(QJsonObject{{"version", 12}});
        library.setOnlineVersion(QJsonObject{{"version", 12}});
        library.setOnlineVersion(QJsonObject{{"version", true}});
        // One signal for three calls: the second repeats 12 and the third holds a bool, which
        // leaves 12 in place.
        QCOMPARE(online.count(), 1);
        QCOMPARE(library.onlineVersion(), 12);
    }

    // The JSON arrays of pack-and-go: mesh, then image, then configuration
    // entries; the caller's list keeps only the uuids no entry has.
    void exportArray()
    {
        Library library;
        OneLib *config = library.createOneLib(OneLib::ConfigLib);
        OneLib *mesh = library.createOneLib(OneLib::MeshLib);
        OneLib *show = library.createOneLib(OneLib::ShowLib);
        const QUuid unknown = QUuid::createUuid();
        // The mesh uuid is listed twice and exported twice, giving three objects. Their order
        // follows the kinds, not this list, where the configuration comes first.
        QList<QUuid> uuids{config->uuid(), unknown, mesh->uuid(), show->uuid(), mesh->uuid()};
        const QJsonArray array = library.exportJsonArray(uuids);
        QCOMPARE(array.size(), 3);
        QCOMPARE(array.at(0).toObject().value("libtype").toString(), QStringLiteral("meshlib"));
        QCOMPARE(array.at(1).toObject().value("libtype").toString(), QStringLiteral("meshlib"));
        QCOMPARE(array.at(2).toObject().value("libtype").toString(), QStringLiteral("configlib"));
        // The call edits the list it is given. The show's uuid stays although an entry has it,
        // because show entries are not exported here.
        QCOMPARE(uuids, (QList<QUuid>{unknown, show->uuid()}));
    }
};

// A QCoreApplication is enough: the timers need an event loop, but nothing needs a display.
QTEST_GUILESS_MAIN(LibraryStoreTest)
#include "tst_librarystore.moc"
