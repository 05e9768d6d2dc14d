// test-labels: integration
// test-timeout: 300
#include <QtTest>

#include "app/appdata.h"
#include "comms/clientbrx.h"
#include "core/appproperties.h"
#include "core/prompt.h"
#include "core/sealbox.h"
#include "core/showsettings.h"
#include "core/systemconfig.h"
#include "core/utils.h"
#include "desktop/showfiles.h"
#include "framework/filesizelimit.h"
#include "framework/kxzippeer.h"
#include "framework/loggedinclient.h"
#include "framework/mirrorpair.h"
#include "framework/scriptedprompt.h"
#include "framework/showbackendprocess.h"
#include "framework/testenv.h"
#include "motion/device.h"
#include "motion/items.h"
#include "motion/library/library.h"
#include "motion/library/onelib.h"
#include "show/access.h"
#include "show/showdata.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

// The kinds of the prompt's calls so far: "open", "save", "message" or
// "other".
QStringList kinds(const ScriptedPrompt &prompt)
{
    // The order of the calls is kept, so comparing with an expected list checks which dialogs
    // opened, how many there were and in what order. Yes/No style questions have a word of their
    // own, "question".
    QStringList out;
    for (const ScriptedPrompt::Call &call : prompt.calls) {
        switch (call.kind) {
        case ScriptedPrompt::Kind::OpenFile:
            out << "open";
            break;
        case ScriptedPrompt::Kind::SaveFile:
            out << "save";
            break;
        case ScriptedPrompt::Kind::Message:
            out << "message";
            break;
        case ScriptedPrompt::Kind::Question:
            out << "question";
            break;
        default:
            out << "other";
            break;
        }
    }
    return out;
}

// A file that cannot be opened gives the same empty result as an empty file, so tests that care
// about the difference check for existence separately.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces an existing file, and gives false when the file cannot be opened or not all bytes were
// taken. The parent folder must exist.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The ids are fixed so that expected JSON can be written down and compared whole. The first one
// names the library entry, the other two name the devices.
const QUuid kHoistType("{2b0c6d1e-7a4f-4e8b-9c3d-5f1a0e9b7c01}");
const QUuid kDeviceA("{2b0c6d1e-7a4f-4e8b-9c3d-5f1a0e9b7c11}");
const QUuid kDeviceB("{2b0c6d1e-7a4f-4e8b-9c3d-5f1a0e9b7c12}");

// A library entry as pack-and-go files carry it: a configuration entry with
// every key.
QJsonObject hoistEntry(double version = 3)
{
    // The version can be chosen so that a test can tell from which file an entry came; 3 is the
    // default.
    QJsonObject entry{{"uuid", Utils::uuidToText(kHoistType)},
                      {"libtype", "configlib"},
                      {"version", version},
                      {"name", "Chain hoist 500 kg"},
                      {"id", 0},
                      {"locked", false},
                      {"units", "mm"}};
    // The two arrays run in parallel: position 0 pairs maxspeed with 500, position 15 loadtare
    // with 0, and position 22 clamp-pi with 0.35. A key added here needs a value at the same
    // position and a higher loop bound.
    const char *const keys[] = {"maxspeed",    "maxaccel",     "maxweight",    "minspeed",      "minaccel",
                                "minweight",   "estopdecel",   "errordecel",   "deadmandecel",  "manualspeed",
                                "manualaccel", "manualdecel",  "premove",      "postmove",      "loadscale",
                                "loadtare",    "encoderscale", "staticwindow", "dynamicwindow", "kp",
                                "kd",          "ki",           "clamp-pi"};
    const double values[] = {500, 250, 500,  1, 1,      0, 2000, 1500, 1800, 100, 100, 100,
                             250, 500, 1000, 0, 100000, 5, 50,   2,    1,    0,   0.35};
    for (int i = 0; i < 23; ++i)
        entry.insert(QLatin1String(keys[i]), values[i]);
    // The links to other entries are present but hold null ids, so the entry has all its keys
    // without needing further entries.
    for (const char *link : {"machine-uuid", "controller-uuid", "safety-uuid"})
        entry.insert(QLatin1String(link), Utils::uuidToText(QUuid()));
    return entry;
}

// Two devices; with `typed` the first one's type names the library entry
// hoistEntry().
QJsonObject sampleShow(const QString &name, bool typed)
{
    QJsonObject first{
        {"name", "Hoist A"}, {"uuid", Utils::uuidToText(kDeviceA)}, {"ip", "127.0.0.2"}, {"port", 502}};
    // Without a type the key is left out altogether and not set to a null id, so the show refers
    // to no library entry.
    if (typed)
        first.insert("type", Utils::uuidToText(kHoistType));
    const QJsonObject second{
        {"name", "Hoist B"}, {"uuid", Utils::uuidToText(kDeviceB)}, {"ip", "127.0.0.3"}, {"port", 503}};
    return QJsonObject{{"show_settings", QJsonObject{{"name", name}}},
                       {"items", QJsonObject{{"devices", QJsonArray{first, second}}}}};
}

QStringList deviceNames(const ShowData *show)
{
    // Names come in the order of the device list, so comparing with a list checks the order too.
    QStringList names;
    for (const Device *device : *show->items()->devices())
        names << device->getSetting(Device::Name).toString();
    return names;
}

// QJsonObject keeps its keys sorted, so equal objects give equal bytes and tests can compare text
// directly.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The tests use ShowFiles in two settings. Some give it a front-end ShowData of its own and watch
// clientRemoteCommand to see what would be sent; nothing answers there, so an opened show stays
// pending. Others connect the mirror to a back end, through MirrorPair or a separate process, and
// wait for the show to come back. In both, dialogs are answered from m_prompt, whose answers must
// be queued before the command runs.
class ShowFilesTest : public QObject
{
    Q_OBJECT
private slots:
    // Set for the whole run and undone in cleanupTestCase(), so the two calls belong together.
    void initTestCase() { MirrorPair::holdDevicesIdle(); }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }
    void init()
    {
        // Runs before each test function and each data row, so every row begins with no recorded
        // calls, no queued answers and an empty folder.
        m_prompt.reset(new ScriptedPrompt);
        m_dir.reset(new QTemporaryDir);
    }
    void cleanup()
    {
        // Dropping the prompt here means that the old one is gone before init() builds the next.
        // With reset(new ...) alone, the new one would be constructed while the old one still
        // existed.
        m_prompt.reset();
        m_dir.reset();
    }

    // The dialogs carry the captions, start paths and filters of the file
    // commands; the save start paths join folder and name as they are.
    void dialogs_data()
    {
        // The command is the name of a ShowFiles method and is called by that name, so a renamed
        // method has to be changed here as well.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("startPath");
        QTest::addColumn<QString>("filter");

        QTest::newRow("open") << "openFile"
                              << "/shows/"
                              << "open"
                              << "Open Show"
                              << "/shows/"
                              << "Tarvel Show file (*.kx *.kxzip)";
        QTest::newRow("save as") << "saveFileAs"
                                 << "/shows/"
                                 << "save"
                                 << "Save Show"
                                 << "/shows/Flying Act.kx"
                                 << "Tarvel show file (*.kx)";
        // Folder, name and suffix are joined without a separator: "/shows" and "Flying Act" become
        // "/showsFlying Act.kx". A folder is therefore expected to end in a slash.
        QTest::newRow("save as, folder without separator") << "saveFileAs"
                                                           << "/shows"
                                                           << "save"
                                                           << "Save Show"
                                                           << "/showsFlying Act.kx"
                                                           << "Tarvel show file (*.kx)";
        // A show that has no file yet turns a plain save into a save-as, with the same caption and
        // start path.
        QTest::newRow("save without a file") << "saveFile"
                                             << "/shows/"
                                             << "save"
                                             << "Save Show"
                                             << "/shows/Flying Act.kx"
                                             << "Tarvel show file (*.kx)";
        QTest::newRow("pack and go") << "packAndGo"
                                     << "/shows/"
                                     << "save"
                                     << "Pack&Go"
                                     << "/shows/Flying Act.kxzip"
                                     << "Tarvel Pack&Go file (*.kxzip)";
        // With no folder set, the home folder is used, and here a slash is put before the name.
        QTest::newRow("no folder: home") << "packAndGo" << QString() << "save"
                                         << "Pack&Go" << QDir::homePath() + "/Flying Act.kxzip"
                                         << "Tarvel Pack&Go file (*.kxzip)";
    }
    void dialogs()
    {
        QFETCH(QString, command);
        QFETCH(QString, folder);
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, startPath);
        QFETCH(QString, filter);

        ShowData mirror(ShowData::FrontEnd, QUuid::createUuid());
        mirror.showSettings()->setShowFolder(folder);
        mirror.showSettings()->setName("Flying Act", false);
        Library library;
        ShowFiles files(&mirror, &library, nullptr);
        // Created after the folder and name are set, so it records what the command itself sends.
        QSignalSpy sent(&mirror, &ShowData::clientRemoteCommand);
        // Gives false when no invokable method has that name, so a misspelt row fails here. The
        // call runs directly, as both objects live in this thread, and the dialog is over when it
        // returns.
        QVERIFY(QMetaObject::invokeMethod(&files, command.toLatin1().constData()));

        // Cancelled: nothing sent, nothing written, nothing reported.
        QCOMPARE(kinds(*m_prompt), QStringList{kind});
        const ScriptedPrompt::Call &request = m_prompt->calls.first();
        QCOMPARE(request.title, caption);
        QCOMPARE(request.startPath, startPath);
        QCOMPARE(request.filter, filter);
        QVERIFY(sent.isEmpty());
        // A cancelled save dialog must not give the show a path.
        QCOMPARE(mirror.filePath(), QString());
    }

    // What an open does is decided by the text after the last "." alone,
    // compared case-sensitively.
    void openByExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");

        QTest::newRow("show file") << "show.kx" << true;
        QTest::newRow("dots in a folder name") << "a.b/show.kx" << true;
        QTest::newRow("capitals") << "show.KX" << false;
        QTest::newRow("no dot") << "show" << false;
        // The last dot is in the folder name, so the text after it is "kx/show" and not "kx".
        QTest::newRow("dot only in a folder name") << "a.kx/show" << false;
        QTest::newRow("other last extension") << "show.kx.bak" << false;
        QTest::newRow("pack and go in capitals") << "show.KXZIP" << false;
        // An empty path is what a cancelled dialog returns; no file is written for this row.
        QTest::newRow("cancelled") << QString() << false;
    }
    void openByExtension()
    {
        QFETCH(QString, name);
        QFETCH(bool, opens);

        QString path;
        if (!name.isEmpty()) {
            path = m_dir->filePath(name);
            // Some rows put the file in a subfolder, which has to exist before the file can be
            // written.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            // The content is a valid show in each row that has a file, so a refusal can come from
            // the name alone.
            QVERIFY(writeAll(path, compact(sampleShow("Opened", false))));
        }
        ShowData mirror(ShowData::FrontEnd, QUuid::createUuid());
        Library library;
        ShowFiles files(&mirror, &library, nullptr);
        QSignalSpy sent(&mirror, &ShowData::clientRemoteCommand);
        m_prompt->openFileAnswers << path;
        files.openFile();

        QCOMPARE(TestEnv::commandsOf(sent), opens ? QStringList{"newshow"} : QStringList());
        // The path is kept as pending until the back end has pushed the show. This mirror has no
        // back end, so the path stays there and can be read.
        QCOMPARE(mirror.pendingFilePath(), opens ? path : QString());
        // fileKind() works on the path text and has to agree with what openFile() did, also for
        // the empty path.
        QCOMPARE(ShowFiles::fileKind(path), opens ? ShowFiles::FileKind::Show : ShowFiles::FileKind::None);
    }

    // The first save asks for a path, later ones write to it silently; a
    // cancelled dialog writes nothing.
    void firstSaveAsksSecondWritesSilently()
    {
        ShowData mirror(ShowData::FrontEnd, QUuid::createUuid());
        mirror.applyNewShow(QJsonObject{{"show", sampleShow("Flying Act", false)}});
        ShowFiles files(&mirror, nullptr, nullptr);
        const QString path = m_dir->filePath("flying.kx");

        // No answer is queued, so the dialog counts as cancelled.
        files.saveFile();
        QCOMPARE(kinds(*m_prompt), QStringList{"save"});
        QVERIFY(!QFile::exists(path));

        m_prompt->saveFileAnswers << path;
        files.saveFile();
        QCOMPARE(kinds(*m_prompt), (QStringList{"save", "save"}));
        // A successful save through the dialog makes the chosen path the show's file, which is
        // what lets the next save go without asking.
        QCOMPARE(mirror.filePath(), path);
        QCOMPARE(QJsonDocument::fromJson(readAll(path)).object(), mirror.toJson());

        // The new name makes the content differ from the first save, so a second save that wrote
        // nothing would be noticed.
        mirror.showSettings()->setName("Renamed", false);
        files.saveFile();
        // Still the two earlier dialogs: the third save opened none.
        QCOMPARE(m_prompt->calls.size(), 2);
        QCOMPARE(QJsonDocument::fromJson(readAll(path)).object(), mirror.toJson());
    }

    // The file is the lower-case hex of a sealed box of compact JSON with
    // sorted keys; a show without library entries packs an empty array.
    void packAndGoFormat_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("no library entries") << false;
        QTest::newRow("one library entry") << true;
    }
    void packAndGoFormat()
    {
        QFETCH(bool, typed);
        ShowData mirror(ShowData::FrontEnd, QUuid::createUuid());
        mirror.applyNewShow(QJsonObject{{"show", sampleShow("Flying Act", typed)}});
        Library library;
        // The library holds the entry in both rows. The untyped show must still pack an empty
        // array, as packing takes the entries that the show's devices use and not the whole
        // library.
        QCOMPARE(library.importJsonArray(QJsonArray{hoistEntry()}), 1);
        ShowFiles files(&mirror, &library, nullptr);
        const QString path = m_dir->filePath("flying.kxzip");
        m_prompt->saveFileAnswers << path;
        files.packAndGo();
        QCOMPARE(kinds(*m_prompt), QStringList{"save"});

        const QByteArray text = readAll(path);
        // Matches lower-case digits alone, so upper-case hex would fail.
        QVERIFY(QRegularExpression("^[0-9a-f]+$").match(QString::fromLatin1(text)).hasMatch());
        const QByteArray plain = SealBox::open(text);
        const QJsonArray entries = typed ? QJsonArray{hoistEntry()} : QJsonArray();
        // Compares bytes and not parsed objects, which fixes the key order and the absence of
        // spaces.
        QCOMPARE(plain, compact(QJsonObject{{"show", mirror.toJson()}, {"library", entries}}));
        // Looks at the start of the text literally, without relying on the compact() helper:
        // "library" sorts before "show".
        QVERIFY(plain.startsWith(typed ? R"({"library":[{)" : R"({"library":[],"show":{)"));
        // Each byte becomes two hex digits, and sealing adds a fixed number of bytes to the plain
        // text. A stray line break at the end would also show up here.
        QCOMPARE(text.size(), 2 * (plain.size() + SealBox::Overhead));
        // A pack-and-go file is an export and does not become the file that a later save writes
        // to.
        QCOMPARE(mirror.filePath(), QString());
    }

    // "New", "Open" and a pack-and-go open reach the back end as "newshow";
    // the mirror shows the opened show once the back end has pushed it. An
    // opened show file becomes the show's file then; a pack-and-go file
    // never does, and its library entries are in place first.
    void openedShowsComeBackFromTheBackEnd()
    {
        auto pair = MirrorPair::create(MirrorPair::NoModule);
        ShowData *mirror = pair->mirror();
        // Two libraries play two computers: this one has the entry and is used for packing, while
        // the one below starts empty, so an entry found there must have come from the opened file.
        Library packing;
        QCOMPARE(packing.importJsonArray(QJsonArray{hoistEntry()}), 1);
        Library library;
        ShowFiles files(mirror, &library, nullptr);

        const QString showPath = m_dir->filePath("opened.kx");
        QVERIFY(writeAll(showPath, compact(sampleShow("From File", false))));
        m_prompt->openFileAnswers << showPath;
        files.openFile();
        // Right after the open the show has been sent but not returned, so the path must not have
        // changed yet.
        QCOMPARE(mirror->filePath(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(deviceNames(mirror), (QStringList{"Hoist A", "Hoist B"}), 30000);
        QCOMPARE(mirror->showSettings()->name(), QString("From File"));
        QCOMPARE(mirror->filePath(), showPath);

        // The show is set on the back end directly, so it reaches the mirror by a push and not
        // through ShowFiles.
        pair->backEnd()->applyNewShow(QJsonObject{{"show", sampleShow("Packed", true)}});
        QTRY_COMPARE_WITH_TIMEOUT(mirror->showSettings()->name(), QString("Packed"), 30000);
        // Taken before packing, to be compared later with what the open sends to the back end.
        const QJsonObject packed = mirror->toJson();
        const QString packPath = m_dir->filePath("packed.kxzip");
        m_prompt->saveFileAnswers << packPath;
        // A temporary ShowFiles with the other library, so that the one under test does not get
        // the entry by packing.
        ShowFiles(mirror, &packing, nullptr).packAndGo();

        files.newFile();
        QTRY_COMPARE_WITH_TIMEOUT(mirror->items()->devices()->size(), 0, 30000);
        // Confirms the starting point for the open below: the entry is still unknown to this
        // library.
        QVERIFY(library.libsOfType(OneLib::ConfigLib).isEmpty());

        // Drops the commands recorded so far, so that the check on the command list covers the
        // pack-and-go open alone.
        pair->clearRecord();
        m_prompt->openFileAnswers << packPath;
        files.openFile();
        // Imported at once, before the show that uses it arrives.
        QVERIFY(library.findOneLib(OneLib::ConfigLib, kHoistType));
        // The entry is already there while the mirror still shows the empty show. A device that
        // arrived before its type could not find it in the library.
        QCOMPARE(mirror->items()->devices()->size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(mirror->showSettings()->name(), QString("Packed"), 30000);
        QCOMPARE(deviceNames(mirror), (QStringList{"Hoist A", "Hoist B"}));
        const QJsonArray devices = mirror->toJson().value("items").toObject().value("devices").toArray();
        QCOMPARE(devices.first().toObject().value("type").toString(), Utils::uuidToText(kHoistType));
        QCOMPARE(pair->commandsToBackEnd(), QStringList{"newshow"});
        // The command carries the show alone; the library entries stay on this side.
        QCOMPARE(pair->toBackEnd().first().data, QJsonObject({{"show", packed}}));
        // Still the path from the earlier open of the show file.
        QCOMPARE(mirror->filePath(), showPath);
    }

    // Text that does not unseal to an object opens nothing; a file with
    // only one of the members opens that one.
    void packAndGoOpen_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("imports");
        QTest::addColumn<bool>("sends");

        const QJsonObject show = sampleShow("Packed", true);
        const QByteArray good =
            SealBox::seal(compact({{"library", QJsonArray{hoistEntry()}}, {"show", show}}));
        // Swaps one character for another valid digit ("0" becomes "1", anything else becomes
        // "0"). The text remains well-formed hex of the same length, so it is the unsealing that
        // has to reject it.
        const auto changed = [&good](int index) {
            QByteArray text = good;
            text[index] = text.at(index) == '0' ? '1' : '0';
            return text;
        };
        QTest::newRow("whole") << good << true << true;
        QTest::newRow("first character changed") << changed(0) << false << false;
        QTest::newRow("middle character changed") << changed(good.size() / 2) << false << false;
        QTest::newRow("last character changed") << changed(good.size() - 1) << false << false;
        // Removes two characters, one whole byte, so the text still has an even number of digits.
        QTest::newRow("cut short") << good.left(good.size() - 2) << false << false;
        // Sealed text is read leniently: line breaks and upper case still open.
        QTest::newRow("line break added") << good + "\n" << true << true;
        QTest::newRow("upper case, wrapped") << good.toUpper().insert(64, "\r\n") << true << true;
        QTest::newRow("empty") << QByteArray() << false << false;
        QTest::newRow("not sealed") << compact({{"show", show}}) << false << false;
        // This one unseals correctly and is valid JSON, but the top level is an array and not an
        // object.
        QTest::newRow("sealed array") << SealBox::seal("[1,2]") << false << false;
        QTest::newRow("library only")
            << SealBox::seal(compact({{"library", QJsonArray{hoistEntry()}}})) << true << false;
        // The unknown member "other" is passed over without spoiling the open.
        QTest::newRow("show only") << SealBox::seal(compact({{"show", show}, {"other", 1}})) << false << true;
        // Both names are present with the wrong JSON type, so neither part is used.
        QTest::newRow("members of other types")
            << SealBox::seal(compact({{"library", QJsonObject()}, {"show", QJsonArray()}})) << false << false;
    }
    void packAndGoOpen()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, imports);
        QFETCH(bool, sends);

        const QString path = m_dir->filePath("show.kxzip");
        QVERIFY(writeAll(path, text));
        ShowData mirror(ShowData::FrontEnd, QUuid::createUuid());
        const QString old = m_dir->filePath("old.kx");
        // Gives the show a file of its own, so that the check at the end can tell whether the open
        // replaced the path.
        QVERIFY(mirror.saveFileAs(old));
        Library library;
        ShowFiles files(&mirror, &library, nullptr);
        QSignalSpy sent(&mirror, &ShowData::clientRemoteCommand);
        m_prompt->openFileAnswers << path;
        files.openFile();

        QCOMPARE(library.findOneLib(OneLib::ConfigLib, kHoistType) != nullptr, imports);
        QCOMPARE(TestEnv::commandsOf(sent), sends ? QStringList{"newshow"} : QStringList());
        // The command's second argument must hold the show and nothing else, whatever further
        // members the file had.
        if (sends)
            QCOMPARE(sent.first().at(1).toJsonObject(), QJsonObject({{"show", sampleShow("Packed", true)}}));
        QCOMPARE(mirror.filePath(), old);
        // A pack-and-go open leaves no pending path, so the show's file cannot change when the
        // back end answers.
        QCOMPARE(mirror.pendingFilePath(), QString());
        // The open dialog is the single call in each row: text that cannot be opened brings up no
        // message.
        QCOMPARE(kinds(*m_prompt), QStringList{"open"});
    }

    // A target that cannot be written is reported through the prompt,
    // naming the path; a file already there stays whole and the show keeps
    // its file.
    void unwritableTargetIsReported_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("diskFull");

        QTest::newRow("save as into a file") << "saveFileAs"
                                             << "Save Show" << false;
        QTest::newRow("pack and go into a file") << "packAndGo"
                                                 << "Pack&Go" << false;
        QTest::newRow("pack and go, disk full") << "packAndGo"
                                                << "Pack&Go" << true;
        QTest::newRow("save to a file gone unwritable") << "saveFile"
                                                        << "Save Show" << false;
    }
    void unwritableTargetIsReported()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(bool, diskFull);

        ShowData mirror(ShowData::FrontEnd, QUuid::createUuid());
        mirror.applyNewShow(QJsonObject{{"show", sampleShow("Flying Act", true)}});
        // The show starts with a file that can be written, which must remain its file when saving
        // elsewhere fails.
        const QString good = m_dir->filePath("good.kx");
        const QString blocker = m_dir->filePath("plain-file");
        QVERIFY(mirror.saveFileAs(good));
        QVERIFY(writeAll(blocker, "not a folder"));
        Library library;
        ShowFiles files(&mirror, &library, nullptr);

        // A path below a plain file cannot be created by any user, whereas a test based on
        // permissions would pass for an administrator.
        QString target = blocker + "/show.kx";
        if (command == "saveFile") {
            // The show's own file: its folder was replaced by a plain file.
            QVERIFY(QDir(m_dir->path()).mkdir("sub"));
            target = m_dir->filePath("sub/show.kx");
            // The save succeeds first, so the show has this path as its file; then the folder is
            // swapped for a plain file and the next save to the same path fails.
            QVERIFY(mirror.saveFileAs(target));
            QVERIFY(QDir(m_dir->filePath("sub")).removeRecursively());
            QVERIFY(writeAll(m_dir->filePath("sub"), "not a folder"));
        } else if (diskFull) {
            // An earlier file is put at the target, to show that a write that breaks off does not
            // damage it.
            target = m_dir->filePath("old.kxzip");
            QVERIFY(writeAll(target, "old"));
        }
        // saveFile goes to the show's own path first and asks for no name. The dialog it opens
        // after the failure finds no answer and counts as cancelled.
        if (command != "saveFile")
            m_prompt->saveFileAnswers << target;
        // Listed after the preparations, so that a partly written file left behind by the failed
        // save would show up as a difference.
        const QStringList before = QDir(m_dir->path()).entryList(QDir::Files);
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (diskFull) {
                // The packed show is larger than this limit, so writing starts and then fails. The
                // limit ends with the block, before the checks below use files again.
                limit.reset(new FileSizeLimit(256));
                QVERIFY(limit->ok());
            }
            QVERIFY(QMetaObject::invokeMethod(&files, command.toLatin1().constData()));
        }

        // saveFile reports, then offers another path (cancelled here).
        const QStringList expected =
            command == "saveFile" ? QStringList{"message", "save"} : QStringList{"save", "message"};
        // The order matters: the save-as commands ask and then report, while saveFile reports and
        // then asks.
        QCOMPARE(kinds(*m_prompt), expected);
        const ScriptedPrompt::Call &report = m_prompt->calls.at(expected.indexOf("message"));
        QCOMPARE(report.title, title);
        QCOMPARE(report.icon, Prompt::Icon::Warning);
        QVERIFY2(report.text.contains(target), qPrintable(report.text));
        // For saveFile the show keeps the path that failed; for the others it keeps the file it
        // had before the dialog.
        QCOMPARE(mirror.filePath(), command == "saveFile" ? target : good);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), before);
        if (diskFull)
            QCOMPARE(readAll(target), QByteArray("old"));
    }

    // An independent reader (PyNaCl) opens our pack-and-go file to the same
    // JSON, and one it writes opens here.
    void independentPackAndGoPeer()
    {
        const SystemConfig config = SystemConfig::global();
        ShowData mirror(ShowData::FrontEnd, QUuid::createUuid());
        mirror.applyNewShow(QJsonObject{{"show", sampleShow("Flying Act", true)}});
        Library library;
        QCOMPARE(library.importJsonArray(QJsonArray{hoistEntry()}), 1);
        ShowFiles files(&mirror, &library, nullptr);
        const QString ours = m_dir->filePath("ours.kxzip");
        m_prompt->saveFileAnswers << ours;
        files.packAndGo();

        QByteArray output;
        QString error;
        // Opening a sealed box takes both keys, so the reader gets the public and the secret one
        // from this installation's configuration.
        QVERIFY2(KxzipPeer::run({"read-kxzip", "--in", ours}, QByteArray(), config.sealPublicKeyHex(),
                                config.sealSecretKeyHex(), &output, &error),
                 qPrintable(error));
        // The peer answers with JSON: its findings about the raw text and the content it decoded
        // itself.
        const QJsonObject summary = QJsonDocument::fromJson(output).object();
        QVERIFY2(summary.value("lower-hex").toBool(), output.constData());
        QVERIFY(summary.value("length-ok").toBool());
        QVERIFY(summary.value("compact").toBool());
        QVERIFY(summary.value("sorted-keys").toBool());
        // The members are listed in file order, so this confirms the sorted keys from the peer's
        // side.
        QCOMPARE(summary.value("members").toArray(), (QJsonArray{"library", "show"}));
        const QJsonObject content = summary.value("content").toObject();
        QCOMPARE(content.value("show").toObject(), mirror.toJson());
        QCOMPARE(content.value("library").toArray(), QJsonArray{hoistEntry()});

        const QString theirs = m_dir->filePath("theirs.kxzip");
        const QJsonObject show = sampleShow("Written by the peer", true);
        // Version 4 differs from the default 3, which shows that the imported entry is the peer's.
        // The extra member "note" must do no harm.
        const QJsonObject written{
            {"library", QJsonArray{hoistEntry(4)}}, {"show", show}, {"note", "ignored"}};
        // Sealing needs the public key alone, so the secret key is passed as empty.
        QVERIFY2(KxzipPeer::run({"write-kxzip", "--out", theirs}, compact(written), config.sealPublicKeyHex(),
                                QByteArray(), &output, &error),
                 qPrintable(error));
        // A fresh mirror and an empty library, so nothing left from the first half can satisfy the
        // checks.
        ShowData other(ShowData::FrontEnd, QUuid::createUuid());
        Library otherLibrary;
        ShowFiles otherFiles(&other, &otherLibrary, nullptr);
        QSignalSpy sent(&other, &ShowData::clientRemoteCommand);
        m_prompt->openFileAnswers << theirs;
        otherFiles.openFile();
        const OneLib *entry = otherLibrary.findOneLib(OneLib::ConfigLib, kHoistType);
        QVERIFY(entry);
        QCOMPARE(entry->version(), 4);
        QCOMPARE(TestEnv::commandsOf(sent), QStringList{"newshow"});
        QCOMPARE(sent.first().at(1).toJsonObject(), QJsonObject({{"show", show}}));
    }

    // New, Open of a show file and Open of a pack-and-go file replace a show
    // changed since it was last saved or opened only after the save
    // question: Cancel keeps everything as it was (nothing sent, no library
    // entry imported), No replaces it unsaved, Yes saves it first (to its
    // file, or to the path asked for); a save that cannot be written or is
    // cancelled keeps the show. An unchanged show is replaced at once, and
    // a file that is no show asks nothing.
    void changedShowAsksBeforeItIsReplaced_data()
    {
        QTest::addColumn<QString>("command"); // "new", "show", "pack", "no show"
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("hasFile"); // saved once before the change
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("savePath"); // "", "good" or "unwritable"
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("saved");

        // Kept as int because the column is one; the test turns the value back into a button when
        // it queues the answer.
        const int yes = Prompt::Yes, no = Prompt::No, cancel = Prompt::Cancel;
        const QStringList asked{"question"};
        const QStringList opened{"open", "question"};
        for (const char *name : {"new", "show", "pack"}) {
            const QString command = QLatin1String(name);
            // New asks right away. The two open commands show the file dialog first and ask once a
            // file has been chosen and found to be usable.
            const QStringList first = command == "new" ? asked : opened;
            const QStringList none = command == "new" ? QStringList() : QStringList{"open"};
            // Cancel is filled in here but not used: the list of calls has no question, so the
            // answer is not queued.
            QTest::addRow("%s, unchanged", qPrintable(command))
                << command << false << false << cancel << "" << none << true << false;
            QTest::addRow("%s, Cancel", qPrintable(command))
                << command << true << true << cancel << "" << first << false << false;
            QTest::addRow("%s, No", qPrintable(command))
                << command << true << true << no << "" << first << true << false;
            QTest::addRow("%s, Yes, saved to its file", qPrintable(command))
                << command << true << true << yes << "" << first << true << true;
        }
        // These rows cover a show without a file, where Yes leads to a save dialog before anything
        // is replaced.
        QTest::newRow("new, Yes, no file, path chosen")
            << "new" << true << false << yes << "good" << QStringList{"question", "save"} << true << true;
        QTest::newRow("new, Yes, no file, dialog cancelled")
            << "new" << true << false << yes << "" << QStringList{"question", "save"} << false << false;
        QTest::newRow("show, Yes, no file, unwritable path")
            << "show" << true << false << yes << "unwritable"
            << QStringList{"open", "question", "save", "message"} << false << false;
        // The show has changes, yet no question comes, because the chosen file is rejected before
        // it is needed.
        QTest::newRow("a file that is no show")
            << "no show" << true << true << yes << "" << QStringList{"open"} << false << false;
    }
    void changedShowAsksBeforeItIsReplaced()
    {
        QFETCH(QString, command);
        QFETCH(bool, changed);
        QFETCH(bool, hasFile);
        QFETCH(int, answer);
        QFETCH(QString, savePath);
        QFETCH(QStringList, calls);
        QFETCH(bool, replaced);
        QFETCH(bool, saved);

        // The pair starts unconnected, so that the back end can be given its show first and the
        // mirror receives it on connecting.
        auto pair = MirrorPair::create(MirrorPair::NoModule, false);
        pair->backEnd()->applyNewShow(QJsonObject{{"show", sampleShow("Running", false)}});
        pair->connectMirror();
        ShowData *mirror = pair->mirror();
        Library library;
        ShowFiles files(mirror, &library, nullptr);
        const QString ownFile = m_dir->filePath("running.kx");
        // Saved before the edit, so the file holds the name "Running" and the later checks can
        // tell whether the edit was written.
        if (hasFile)
            QVERIFY(mirror->saveFileAs(ownFile));
        if (changed) {
            mirror->showSettings()->setName("Edited", true);
            // The modified state may arrive with a delay, so it is waited for. Without this the
            // command could run while the show still counted as unchanged, and no question would
            // come.
            QTRY_VERIFY_WITH_TIMEOUT(mirror->isModified(), 30000);
        }
        QVERIFY(!mirror->isModified() || changed);
        // Includes the edit where there is one. It serves both as the expected content of a save
        // and as the state that a refused replacement must leave.
        const QJsonObject before = mirror->toJson();
        const QString runningName = mirror->showSettings()->name();

        // What is opened: a show file, a pack-and-go file with a library
        // entry, or a file that is no show.
        QString incoming = "New Show";
        QString path;
        if (command == "show") {
            incoming = "From File";
            path = m_dir->filePath("other.kx");
            QVERIFY(writeAll(path, compact(sampleShow(incoming, false))));
        } else if (command == "pack") {
            incoming = "Packed";
            path = m_dir->filePath("other.kxzip");
            const QJsonObject content{{"library", QJsonArray{hoistEntry()}},
                                      {"show", sampleShow(incoming, true)}};
            QVERIFY(writeAll(path, SealBox::seal(compact(content))));
        } else if (command == "no show") {
            // The name says show file but the content is not JSON, so the file has to be turned
            // down by its content.
            path = m_dir->filePath("notes.kx");
            QVERIFY(writeAll(path, "these are no show"));
        }
        if (!path.isEmpty())
            m_prompt->openFileAnswers << path;
        // The answer is queued where a question is expected, so that none is left over at the end.
        if (calls.contains("question"))
            m_prompt->buttonAnswers << Prompt::Button(answer);
        const QString chosen = savePath == "good"         ? m_dir->filePath("chosen.kx")
                               : savePath == "unwritable" ? m_dir->filePath("missing/folder/show.kx")
                                                          : QString();
        if (!chosen.isEmpty())
            m_prompt->saveFileAnswers << chosen;
        // The edit and the connection may have recorded commands of their own; after this the
        // record holds those of the replacement.
        pair->clearRecord();

        const bool wentOn = command == "new" ? files.newFile() : files.openFile();
        QCOMPARE(kinds(*m_prompt), calls);
        // The result is false when the user's answer or a failed save keeps the show. A file that
        // is no show still gives true although nothing is replaced.
        QCOMPARE(wentOn, replaced || command == "no show");
        if (calls.contains("question")) {
            const ScriptedPrompt::Call &question = m_prompt->calls.at(calls.indexOf("question"));
            QCOMPARE(question.title, QString("TARVEL App"));
            QCOMPARE(question.text, command == "new"
                                        ? QString("The show has unsaved changes. Save them before a new "
                                                  "show is started?")
                                        : QString("The show has unsaved changes. Save them before another "
                                                  "show is opened?"));
            QCOMPARE(question.buttons, Prompt::Yes | Prompt::No | Prompt::Cancel);
            QCOMPARE(question.defaultButton, Prompt::Yes);
        }
        if (calls.contains("save"))
            QCOMPARE(m_prompt->calls.at(calls.indexOf("save")).title, QString("Save Show"));
        if (calls.contains("message"))
            QVERIFY(m_prompt->calls.at(calls.indexOf("message")).text.contains(chosen));

        // What was saved holds the show as it was before the replacement.
        const QString savedTo = hasFile ? ownFile : chosen;
        // This must be checked before the waits below handle events: for an opened show file the
        // path moves on to that file once the show arrives.
        if (saved) {
            QCOMPARE(QJsonDocument::fromJson(readAll(savedTo)).object(), before);
            QCOMPARE(mirror->filePath(), savedTo);
        } else if (hasFile) {
            // After No or Cancel the show's own file still has the name from before the edit.
            QCOMPARE(QJsonDocument::fromJson(readAll(ownFile))
                         .object()
                         .value("show_settings")
                         .toObject()
                         .value("name"),
                     QJsonValue("Running"));
        } else if (!chosen.isEmpty()) {
            // A save to a missing folder must not create the file.
            QVERIFY(!QFile::exists(chosen));
        }

        if (replaced) {
            QTRY_COMPARE_WITH_TIMEOUT(mirror->showSettings()->name(), incoming, 30000);
            QCOMPARE(pair->backEnd()->showSettings()->name(), incoming);
            // A single command, so the show is not sent twice when a save comes first.
            QCOMPARE(pair->commandsToBackEnd(), QStringList{"newshow"});
            QVERIFY(!mirror->isModified());
        } else {
            QVERIFY(pair->sentToBackEnd("newshow").isEmpty());
            QCOMPARE(pair->commandsToBackEnd(), QStringList());
            QCOMPARE(mirror->toJson(), before);
            QCOMPARE(mirror->showSettings()->name(), runningName);
            QCOMPARE(pair->backEnd()->showSettings()->name(), runningName);
            // No path may be left waiting, or a later show from the back end could take it as its
            // file.
            QCOMPARE(mirror->pendingFilePath(), QString());
        }
        // The entry is imported when the pack-and-go file is really opened, so Cancel must leave
        // the library empty.
        QCOMPARE(library.findOneLib(OneLib::ConfigLib, kHoistType) != nullptr, command == "pack" && replaced);
        QVERIFY(m_prompt->allAnswered());
    }

    // Opening the show's own file while it has unsaved edits: Yes writes
    // the edits over that file first, and what opens is the file as it is
    // then, edits included (the next Save keeps them); No opens the file as
    // it was, without the edits.
    void reopeningItsOwnFile_data()
    {
        // The expected name tells the two versions of the file apart: "Running" was saved first
        // and "Edited" is the unsaved change.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("opened");
        QTest::newRow("Yes") << int(Prompt::Yes) << "Edited";
        QTest::newRow("No") << int(Prompt::No) << "Running";
    }
    void reopeningItsOwnFile()
    {
        QFETCH(int, answer);
        QFETCH(QString, opened);

        auto pair = MirrorPair::create(MirrorPair::NoModule, false);
        pair->backEnd()->applyNewShow(QJsonObject{{"show", sampleShow("Running", false)}});
        pair->connectMirror();
        ShowData *mirror = pair->mirror();
        ShowFiles files(mirror, nullptr, nullptr);
        const QString own = m_dir->filePath("running.kx");
        // Puts "Running" into the file before the edit is made.
        QVERIFY(mirror->saveFileAs(own));
        mirror->showSettings()->setName("Edited", true);
        QTRY_VERIFY_WITH_TIMEOUT(mirror->isModified(), 30000);
        pair->clearRecord();

        m_prompt->openFileAnswers << own;
        m_prompt->buttonAnswers << Prompt::Button(answer);
        QVERIFY(files.openFile());
        QCOMPARE(kinds(*m_prompt), (QStringList{"open", "question"}));
        QTRY_COMPARE_WITH_TIMEOUT(pair->sentToBackEnd("newshow").size(), 1, 30000);
        // Looks at what was sent and not just at the mirror, which shows "Edited" already. For
        // Yes, a file read before the question and not again after the save would send "Running"
        // here.
        QCOMPARE(pair->sentToBackEnd("newshow")
                     .first()
                     .data.value("show")
                     .toObject()
                     .value("show_settings")
                     .toObject()
                     .value("name")
                     .toString(),
                 opened);
        // The path is the same before and after, so this shows that the reopened file remains the
        // show's file.
        QTRY_COMPARE_WITH_TIMEOUT(mirror->filePath(), own, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(mirror->showSettings()->name(), opened, 30000);
        QCOMPARE(pair->backEnd()->showSettings()->name(), opened);
        QVERIFY(!mirror->isModified());
        // Yes has written the edit into the file; No has left the file untouched.
        QCOMPARE(
            QJsonDocument::fromJson(readAll(own)).object().value("show_settings").toObject().value("name"),
            QJsonValue(opened));
        // The next save writes what is open, with the edits a Yes kept.
        files.saveFile();
        QCOMPARE(
            QJsonDocument::fromJson(readAll(own)).object().value("show_settings").toObject().value("name"),
            QJsonValue(opened));
        QVERIFY(m_prompt->allAnswered());
    }

    // A show file opened by a user the show server refuses ("rigger" may not
    // send "newshow") leaves the show and its file as they were: the next
    // save writes to the old file, not over the opened one. A designer's
    // open is accepted and takes the file.
    void refusedOpenKeepsTheFilePath_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("rigger") << "rigger" << false;
        QTest::newRow("designer") << "designer" << true;
    }
    void refusedOpenKeepsTheFilePath()
    {
        QFETCH(QString, user);
        QFETCH(bool, accepted);

        ShowBackEndProcess backEnd;
        // A separate back-end process is used because the refusal depends on the rights of a
        // logged-in user.
        QVERIFY(backEnd.start(QHostAddress("127.0.16.20"), 2));
        AppProperties settings;
        LoggedInClient client(&settings, backEnd.address(), backEnd.port(), user);
        const Access &access = *client.access;
        ShowData &mirror = *client.mirror;
        // Both waits are needed before the open: the show has to be in the mirror, and the login
        // has to have given the user its access type.
        QTRY_COMPARE_WITH_TIMEOUT(mirror.items()->devices()->size(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(Access::accessTypeName(access.accessType()), user, 30000);

        const QString old = m_dir->filePath("old.kx");
        const QString opened = m_dir->filePath("opened.kx");
        // Gives the show a first file, which is the one a refused open has to keep.
        QVERIFY(mirror.saveFileAs(old));
        // Kept as bytes, so that the last check can prove the opened file was not touched.
        const QByteArray openedText = compact(sampleShow("Opened", false));
        QVERIFY(writeAll(opened, openedText));
        ShowFiles files(&mirror, nullptr, nullptr);
        m_prompt->openFileAnswers << opened;
        files.openFile();
        // The path is pending for both users at this point, as the server's answer has not been
        // handled yet.
        QCOMPARE(mirror.pendingFilePath(), opened);

        if (accepted) {
            QTRY_COMPARE_WITH_TIMEOUT(mirror.showSettings()->name(), QString("Opened"), 30000);
            QCOMPARE(mirror.filePath(), opened);
        } else {
            // A refusal sends no new show, so the cleared pending path is the sign that the answer
            // has arrived.
            QTRY_COMPARE_WITH_TIMEOUT(mirror.pendingFilePath(), QString(), 30000);
            QCOMPARE(mirror.filePath(), old);
            QCOMPARE(mirror.items()->devices()->size(), 2);
        }
        // Counted before the save, so that an unchanged number afterwards proves it wrote without
        // a dialog.
        const int requests = m_prompt->calls.size();
        files.saveFile();
        QCOMPARE(m_prompt->calls.size(), requests);
        // The save goes to the opened file after an accepted open and to the old one after a
        // refusal.
        const QString saved = accepted ? opened : old;
        QCOMPARE(QJsonDocument::fromJson(readAll(saved)).object(), mirror.toJson());
        if (!accepted)
            QCOMPARE(readAll(opened), openedText);
        backEnd.kill();
    }

private:
    // Held by pointer so that init() can make a new prompt and a new folder for each data row.
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Supplies main() for the test program. The moc output is included below because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(ShowFilesTest)
#include "tst_showfiles.moc"
