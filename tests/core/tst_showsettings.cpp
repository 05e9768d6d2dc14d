/*
 * Exercises ShowSettings through its setters, its JSON form, its remote commands and its wallpaper
 * files, and counts the signals that come out. The bool that ends a setter call picks the path:
 * false changes the stored value and emits serverRemoteCommand, true emits only
 * clientRemoteCommand and leaves the value alone. Tests bring an object into a starting state,
 * attach the spies after that so the counts cover only the step being tested, then compare
 * toJson() and the counts. The wallpaper tests also use real files, in a temporary folder of their
 * own or at the fixed path below the system's temporary folder.
 */
#include <QtTest>

#include "core/showsettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Spies on every signal of one ShowSettings.
struct SettingsSpies
{
    // The spies record from construction on, so the place where this object is created decides
    // which signals are counted. Build it after any preparing setter calls.
    explicit SettingsSpies(ShowSettings *s)
        : settings(s, &ShowSettings::settingsChanged), logic(s, &ShowSettings::logicModuleChanged),
          time(s, &ShowSettings::timeModuleChanged), type(s, &ShowSettings::showTypeChanged),
          client(s, &ShowSettings::clientRemoteCommand), server(s, &ShowSettings::serverRemoteCommand)
    {
    }
    // Members are initialised in this order, which the constructor's list follows.
    QSignalSpy settings, logic, time, type, client, server;
};

// Qt Test runs the private slots in declaration order. A slot whose name ends in _data fills the
// table for the slot of the same name without the suffix, which then runs once per row.
class ShowSettingsTest : public QObject
{
    Q_OBJECT

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        // QVERIFY leaves the function with a plain return on failure, so a helper using it has to
        // return void. The file is flushed and closed when the QFile goes out of scope, before the
        // caller reads it back.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    // Moves the values away from their defaults first, so that clear() has something to reset: the
    // window goes from 3 to 9, the type from 0 to 1, both modules from off to on.
    void defaultsAndClear()
    {
        ShowSettings s;
        s.setShowFolder(QStringLiteral("/shows/"));
        s.setName(QStringLiteral("Gala"), false);
        s.setCueCompleteWindow(9, false);
        s.setWallpaper(QStringLiteral("AAEC"), QStringLiteral("png"), false);
        s.setShowType(1, false);
        s.setLogicModule(true, false);
        s.setTimeModule(true, false);

        // Attached after the setters, since those emit signals of their own that would spoil the
        // counts.
        SettingsSpies spy(&s);
        s.clear();
        QCOMPARE(s.name(), QStringLiteral("New Show"));
        QCOMPARE(s.cueCompleteWindow(), 3);
        QCOMPARE(s.wallpaperImage(), QString());
        QCOMPARE(s.wallpaperType(), QString());
        QCOMPARE(s.showType(), 0);
        QVERIFY(!s.logicModule());
        QVERIFY(!s.timeModule());
        // The show folder is not part of what clear() resets.
        QCOMPARE(s.showFolder(), QStringLiteral("/shows/"));
        // One settingsChanged stands for the whole reset. The type and module signals stay silent
        // although the type went from 1 to 0 and both modules went off, and no command leaves.
        QCOMPARE(spy.settings.count(), 1);
        QCOMPARE(spy.logic.count() + spy.time.count() + spy.type.count(), 0);
        QCOMPARE(spy.client.count() + spy.server.count(), 0);

        ShowSettings fresh;
        QCOMPARE(fresh.toJson(), s.toJson());
        // toJson() does not contain the folder, so the comparison above cannot cover it. A new
        // object starts in the home folder, with a closing slash.
        QCOMPARE(fresh.showFolder(), QDir::homePath() + QLatin1Char('/'));
    }

    void jsonRoundTrip()
    {
        ShowSettings s;
        s.setName(QStringLiteral("Opera"), false);
        s.setCueCompleteWindow(12, false);
        s.setWallpaper(QStringLiteral("iVBO"), QStringLiteral("jpg"), false);
        s.setShowType(1, false);
        s.setLogicModule(true, false);
        // Set only to show that it does not reach the JSON: the key is missing from the expected
        // object, and the loaded settings keep the home folder.
        s.setShowFolder(QStringLiteral("/not/in/file/"));

        const QJsonObject json = s.toJson();
        // The exact set of keys. Type 1 is written as the text "object", and a module that is off
        // is still written, as false.
        const QJsonObject expected{
            {"cue_complete_window", 12}, {"logic-module", true}, {"name", "Opera"},
            {"show-type", "object"},     {"time-module", false}, {"wallpaper-image", "iVBO"},
            {"wallpaper-type", "jpg"},
        };
        QCOMPARE(json, expected);

        ShowSettings loaded;
        SettingsSpies spy(&loaded);
        loaded.fromJson(json);
        QCOMPARE(loaded.toJson(), json);
        // Type and modules go through the mutators: a signal per changed value,
        // one command per key present, and a final settingsChanged.
        QCOMPARE(spy.type.count(), 1);
        QCOMPARE(spy.logic.count(), 1);
        // The file's time-module is false, as in a new object, so nothing changed and no signal
        // follows.
        QCOMPARE(spy.time.count(), 0);
        // One command each for show-type, logic-module and time-module, the unchanged one
        // included. Name, window and wallpaper are loaded without a command.
        QCOMPARE(spy.server.count(), 3);
        QCOMPARE(spy.client.count(), 0);
        QCOMPARE(loaded.showFolder(), QDir::homePath() + QLatin1Char('/'));
    }

    // A value of the wrong JSON type is treated like a missing key: the number 5 is no name, the
    // number 1 no show type, the text "true" no bool. The other keys of the same object are still
    // applied.
    void fromJsonSkipsMissingAndMistyped()
    {
        ShowSettings s;
        SettingsSpies spy(&s);
        s.fromJson(QJsonObject{{"cue_complete_window", 0},
                               {"name", 5},
                               {"show-type", 1},
                               {"logic-module", "true"},
                               {"wallpaper-type", QJsonValue::Null},
                               {"time-module", true}});
        // The file's window is taken as it stands, without the lower bound.
        QCOMPARE(s.cueCompleteWindow(), 0);
        QCOMPARE(s.name(), QStringLiteral("New Show"));
        QCOMPARE(s.showType(), 0);
        QVERIFY(!s.logicModule());
        QVERIFY(s.timeModule());
        QCOMPARE(s.wallpaperType(), QString());
        // Only time-module had a usable type among the keys that send commands.
        QCOMPARE(spy.server.count(), 1);

        // A window that no int can hold is refused; the stored one stays.
        s.fromJson(QJsonObject{{"cue_complete_window", 1e12}});
        // 1e12 is above the int maximum of 2147483647. The 0 comes from the call before; a
        // fallback to the default would show as 3.
        QCOMPARE(s.cueCompleteWindow(), 0);
    }

    // Calls the six setters with true. Each call adds one client command, so the index in the spy
    // follows the order of the calls: 1 is the type, 2 the logic module, 5 the wallpaper.
    void mutatorsFollowRemoteConvention()
    {
        ShowSettings s;
        SettingsSpies spy(&s);
        s.setName(QStringLiteral("Remote"), true);
        s.setShowType(1, true);
        s.setLogicModule(true, true);
        s.setTimeModule(true, true);
        s.setCueCompleteWindow(7, true);
        s.setWallpaper(QStringLiteral("AA=="), QStringLiteral("png"), true);
        // Still equal to a new object, so none of the six calls touched the stored values.
        QCOMPARE(s.toJson(), ShowSettings().toJson());
        QCOMPARE(spy.server.count() + spy.settings.count() + spy.type.count(), 0);
        QCOMPARE(spy.client.count(), 6);
        QCOMPARE(spy.client.at(1).at(0).toString(), QStringLiteral("showsettings-set-show-type"));
        // The type travels by name, not as the number 1. The parentheses around the braces keep
        // the preprocessor from splitting the macro argument at the comma.
        QCOMPARE(spy.client.at(1).at(1).toJsonObject(), QJsonObject({{"show-type", "object"}}));
        QCOMPARE(spy.client.at(2).at(1).toJsonObject(), QJsonObject({{"logic-module", true}}));
        QCOMPARE(spy.client.at(5).at(1).toJsonObject(),
                 QJsonObject({{"wallpaper-image", "AA=="}, {"wallpaper-type", "png"}}));
    }

    // The setter raises anything below 1 to 1: 0 and -5 are both stored as 1, while 4 stays 4.
    void cueCompleteWindowLowerBound_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("stored");
        QTest::newRow("zero") << 0 << 1;
        QTest::newRow("negative") << -5 << 1;
        QTest::newRow("positive") << 4 << 4;
    }
    void cueCompleteWindowLowerBound()
    {
        QFETCH(int, window);
        QFETCH(int, stored);
        ShowSettings s;
        SettingsSpies spy(&s);
        s.setCueCompleteWindow(window, false);
        QCOMPARE(s.cueCompleteWindow(), stored);
        QCOMPARE(spy.server.count(), 1);
        QCOMPARE(spy.server.at(0).at(0).toString(), QStringLiteral("showsettings-set-cue-complete-window"));
        // The command carries the window as it was requested, before the lower bound. In the
        // "negative" row 1 is stored but -5 is sent.
        QCOMPARE(spy.server.at(0).at(1).toJsonObject(), QJsonObject({{"value", window}}));
    }

    // Type and modules compare with the stored value before they signal a change, while their
    // command leaves in either case. That gives no change signals but three commands.
    void unchangedValues()
    {
        ShowSettings s;
        SettingsSpies spy(&s);
        s.setShowType(0, false);
        s.setLogicModule(false, false);
        s.setTimeModule(false, false);
        QCOMPARE(spy.settings.count() + spy.type.count() + spy.logic.count() + spy.time.count(), 0);
        QCOMPARE(spy.server.count(), 3);

        // The name has no such comparison: setting the same text again still emits settingsChanged
        // and a fourth command.
        s.setName(s.name(), false);
        QCOMPARE(spy.settings.count(), 1);
        QCOMPARE(spy.server.count(), 4);

        // A real change of type emits its own signal and settingsChanged as well, which brings the
        // latter to 2.
        s.setShowType(1, false);
        QCOMPARE(spy.type.count(), 1);
        QCOMPARE(spy.settings.count(), 2);
    }

    // Each row is one incoming command. commandsOut tells apart a command that was applied and
    // passed on (1) from one that was dropped (0), which an unchanged toJson() alone could not
    // show.
    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QJsonObject>("expected"); // toJson() afterwards, keys that differ from defaults
        QTest::addColumn<int>("commandsOut");

        QTest::newRow("name") << "showsettings-set-name" << QJsonObject{{"name", "Tosca"}}
                              << QJsonObject{{"name", "Tosca"}} << 1;
        // A fraction is cut off, so 2.9 becomes 2.
        QTest::newRow("window truncated")
            << "showsettings-set-cue-complete-window" << QJsonObject{{"value", 2.9}}
            << QJsonObject{{"cue_complete_window", 2}} << 1;
        // -0.5 is cut to 0, and the setter's lower bound then raises that to 1.
        QTest::newRow("window negative truncated toward zero")
            << "showsettings-set-cue-complete-window" << QJsonObject{{"value", -0.5}}
            << QJsonObject{{"cue_complete_window", 1}} << 1;
        QTest::newRow("window as string")
            << "showsettings-set-cue-complete-window" << QJsonObject{{"value", "4"}} << QJsonObject{} << 0;
        // 3e10 does not fit an int. The command is dropped, not clamped, and the window stays 3.
        QTest::newRow("window beyond int")
            << "showsettings-set-cue-complete-window" << QJsonObject{{"value", 3e10}} << QJsonObject{} << 0;
        QTest::newRow("object") << "showsettings-set-show-type" << QJsonObject{{"show-type", "object"}}
                                << QJsonObject{{"show-type", "object"}} << 1;
        // The comparison is case-sensitive, and any text other than "object" means direct. This
        // still counts as a valid command, so one goes out.
        QTest::newRow("Object is direct")
            << "showsettings-set-show-type" << QJsonObject{{"show-type", "Object"}} << QJsonObject{} << 1;
        QTest::newRow("3d is direct")
            << "showsettings-set-show-type" << QJsonObject{{"show-type", "3d"}} << QJsonObject{} << 1;
        QTest::newRow("logic") << "showsettings-set-logic-module" << QJsonObject{{"logic-module", true}}
                               << QJsonObject{{"logic-module", true}} << 1;
        QTest::newRow("logic as number")
            << "showsettings-set-logic-module" << QJsonObject{{"logic-module", 1}} << QJsonObject{} << 0;
        QTest::newRow("time") << "showsettings-set-time-module" << QJsonObject{{"time-module", true}}
                              << QJsonObject{{"time-module", true}} << 1;
        QTest::newRow("wallpaper") << "showsettings-set-wallpaper"
                                   << QJsonObject{{"wallpaper-image", "AAEC"}, {"wallpaper-type", "png"}}
                                   << QJsonObject{{"wallpaper-image", "AAEC"}, {"wallpaper-type", "png"}}
                                   << 1;
        // A type without its image is not enough; the command is dropped and the stored type stays
        // empty.
        QTest::newRow("wallpaper without image")
            << "showsettings-set-wallpaper" << QJsonObject{{"wallpaper-type", "png"}} << QJsonObject{} << 0;
        QTest::newRow("command case differs")
            << "showsettings-Set-name" << QJsonObject{{"name", "X"}} << QJsonObject{} << 0;
        QTest::newRow("unknown verb")
            << "showsettings-set-colour" << QJsonObject{{"name", "X"}} << QJsonObject{} << 0;
    }
    // Feeds one row through processMessageFromRemote() and checks the resulting values and the
    // commands that leave.
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(QJsonObject, data);
        QFETCH(QJsonObject, expected);
        QFETCH(int, commandsOut);

        ShowSettings s;
        // Starts the show-type rows at type 1. A new object is already direct, so without this the
        // two rows that expect direct would pass even if the command did nothing.
        if (command.endsWith(QLatin1String("show-type")))
            s.setShowType(1, false);
        SettingsSpies spy(&s);
        s.processMessageFromRemote(command, data);

        // Builds the full expected object from the defaults plus the keys of the row, so a change
        // to any other key fails the row too.
        QJsonObject want = ShowSettings().toJson();
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            want.insert(it.key(), it.value());
        QCOMPARE(s.toJson(), want);
        QCOMPARE(spy.server.count(), commandsOut);
        // An incoming command is applied as a local change, so its echo is a server command under
        // the same name, never a client command.
        QCOMPARE(spy.client.count(), 0);
        if (commandsOut == 1)
            QCOMPARE(spy.server.at(0).at(0).toString(), command);
    }

    // A type number outside the known ones, here 7, falls back to "direct" for name and title, but
    // its help is only "- -", not the help of type 0.
    void typeNamesAndTexts()
    {
        QCOMPARE(ShowSettings::showTypeName(1), QStringLiteral("object"));
        QCOMPARE(ShowSettings::showTypeName(0), QStringLiteral("direct"));
        QCOMPARE(ShowSettings::showTypeName(7), QStringLiteral("direct"));
        QCOMPARE(ShowSettings::showTypeTitle(1), QStringLiteral("TARVEL 3D"));
        QCOMPARE(ShowSettings::showTypeTitle(7), QStringLiteral("direct"));
        QCOMPARE(ShowSettings::showTypeHelp(7), QStringLiteral("- -"));
        QVERIFY(ShowSettings::showTypeHelp(0).startsWith(
            QStringLiteral("Motion 1D (Direct Motion - Devices)\n")));

        ShowSettings s;
        // The module help depends on the module's state: while off it lists what enabling brings,
        // while on it lists what disabling takes away.
        QVERIFY(s.timeModuleHelp().startsWith(QStringLiteral("When Enabled includes:\n")));
        s.setTimeModule(true, false);
        QCOMPARE(s.timeModuleHelp(),
                 QStringLiteral("If set Disabled removes:\n  - Timer Engine\n  - Time Cues"));
        s.setLogicModule(true, false);
        QVERIFY(s.logicModuleHelp().endsWith(QStringLiteral("\n  - Buttons (Touch panel)")));
    }

    void loadWallpaper()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // 8 signature bytes plus the 7 of "-image-" make the 15.
        const QByteArray bytes("\x89PNG\r\n\x1a\n-image-", 15);
        writeFile(dir.filePath(QStringLiteral("stage.png")), bytes);
        writeFile(dir.filePath(QStringLiteral("trailing.")), bytes);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("set.d")));
        writeFile(dir.filePath(QStringLiteral("set.d/plain")), bytes);
        writeFile(dir.filePath(QStringLiteral("empty.png")), QByteArray());

        ShowSettings s;
        s.loadWallpaper(dir.filePath(QStringLiteral("stage.png")), false);
        QCOMPARE(s.wallpaperType(), QStringLiteral("png"));
        QCOMPARE(s.wallpaperImage(), QString::fromLatin1(bytes.toBase64()));

        s.loadWallpaper(dir.filePath(QStringLiteral("trailing.")), false);
        // A closing dot is skipped. The type is then the last dot-separated piece of the rest of
        // the path, which is the whole path if no folder name contains a dot.
        QCOMPARE(s.wallpaperType(), dir.filePath(QStringLiteral("trailing")).section(QLatin1Char('.'), -1));
        s.loadWallpaper(dir.filePath(QStringLiteral("set.d/plain")), false);
        // The last dot is looked for in the whole path, not just in the file name. With none in
        // "plain", the one in "set.d" counts.
        QCOMPARE(s.wallpaperType(), QStringLiteral("d/plain"));

        SettingsSpies spy(&s);
        // An empty file gives the same result as a missing one, and neither sends a signal nor
        // replaces the wallpaper loaded before.
        QCOMPARE(s.loadWallpaper(dir.filePath(QStringLiteral("empty.png")), false),
                 ShowSettings::WallpaperLoad::Unreadable);
        QCOMPARE(s.loadWallpaper(dir.filePath(QStringLiteral("missing.png")), false),
                 ShowSettings::WallpaperLoad::Unreadable);
        QCOMPARE(spy.server.count() + spy.client.count() + spy.settings.count(), 0);
        QCOMPARE(s.wallpaperType(), QStringLiteral("d/plain"));

        // With remote set only the command leaves; an empty path removes.
        s.loadWallpaper(dir.filePath(QStringLiteral("stage.png")), true);
        QCOMPARE(spy.client.count(), 1);
        QCOMPARE(spy.client.at(0).at(1).toJsonObject().value("wallpaper-type").toString(),
                 QStringLiteral("png"));
        QCOMPARE(s.loadWallpaper(QString(), false), ShowSettings::WallpaperLoad::Done);
        QCOMPARE(s.wallpaperImage(), QString());
        QCOMPARE(s.wallpaperType(), QString());
    }

    // The Base64 of the largest file is 4 MiB; one byte more is refused
    // before anything is read or sent, and the wallpaper stays.
    void wallpaperSizeLimit_data()
    {
        // Base64 turns 3 bytes into 4 characters, so 3 * 1024 * 1024 bytes become exactly 4 * 1024
        // * 1024 characters, without padding.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("sent");
        QTest::newRow("3 MiB") << ShowSettings::MaxWallpaperBytes << true;
        QTest::newRow("3 MiB + 1") << ShowSettings::MaxWallpaperBytes + 1 << false;
    }
    void wallpaperSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, sent);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("big.jpg"));
        writeFile(path, QByteArray(int(size), 'w'));

        ShowSettings s;
        // An earlier wallpaper of another type. If "png" is still there at the end, the refused
        // file did not replace it.
        s.setWallpaper(QStringLiteral("b2xk"), QStringLiteral("png"), false);
        SettingsSpies spy(&s);
        QCOMPARE(s.loadWallpaper(path, true),
                 sent ? ShowSettings::WallpaperLoad::Done : ShowSettings::WallpaperLoad::TooLarge);
        QCOMPARE(spy.client.count(), sent ? 1 : 0);
        if (sent)
            QCOMPARE(spy.client.at(0).at(1).toJsonObject().value("wallpaper-image").toString().size(),
                     4 * 1024 * 1024);
        // The first call, with remote set, only sent the command. This one applies the file
        // locally, so the stored type changes and the server command appears here.
        QCOMPARE(s.loadWallpaper(path, false),
                 sent ? ShowSettings::WallpaperLoad::Done : ShowSettings::WallpaperLoad::TooLarge);
        QCOMPARE(s.wallpaperType(), sent ? QStringLiteral("jpg") : QStringLiteral("png"));
        QCOMPARE(spy.server.count(), sent ? 1 : 0);
    }

    void wallpaperFileIsWrittenInTempFolder()
    {
        // The length is given because the text contains a zero byte, which would otherwise end it:
        // 16 characters plus 2 bytes.
        const QByteArray bytes("wallpaper bytes \x00\xff", 18);
        ShowSettings s;
        s.setWallpaper(QString::fromLatin1(bytes.toBase64()), QString(), false);
        // An image without a type gives no path, since the type becomes the file's extension.
        QCOMPARE(s.wallpaperFilePath(), QString());

        s.setWallpaper(QString::fromLatin1(bytes.toBase64()), QStringLiteral("png"), false);
        const QString path = s.wallpaperFilePath();
        // Asking for the path also writes the decoded image there. The name depends only on the
        // type, so shows with the same type share one file.
        QCOMPARE(path, QDir::tempPath() + QStringLiteral("/Ostrik/app/brx_virtual_wallpaper.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    void unsafeWallpaperTypeIsRefused_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("parent folders") << "/../../../evil";
        QTest::newRow("slash") << "d/plain";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("dot") << "tar.gz";
        // Nine characters. Eight are still accepted, see "JPEG2000" below.
        QTest::newRow("too long") << "abcdefghi";
        QTest::newRow("blank") << "pn g";
        QTest::newRow("non-ascii letter") << QString::fromUtf8("p\xc3\xa9g");
    }
    void unsafeWallpaperTypeIsRefused()
    {
        QFETCH(QString, type);
        const QString folder = QDir::tempPath() + QStringLiteral("/Ostrik/app");
        // This folder makes the "parent folders" row resolvable: from "brx_virtual_wallpaper."
        // three steps up lead through app and Ostrik to the temporary folder, where "evil" would
        // appear. Without it the write could fail simply because the path does not exist, and the
        // test would prove nothing.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/brx_virtual_wallpaper.")));
        ShowSettings s;
        s.processMessageFromRemote(QStringLiteral("showsettings-set-wallpaper"),
                                   QJsonObject{{"wallpaper-image", "AAEC"}, {"wallpaper-type", type}});
        QCOMPARE(s.wallpaperType(), type); // kept as the show carries it
        QCOMPARE(s.wallpaperFilePath(), QString());
        QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/evil")));
        // Nothing may have been written into the prepared folder either.
        QCOMPARE(QDir(folder + QStringLiteral("/brx_virtual_wallpaper."))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    void safeWallpaperTypes()
    {
        QVERIFY(ShowSettings::isSafeWallpaperType(QStringLiteral("png")));
        QVERIFY(ShowSettings::isSafeWallpaperType(QStringLiteral("JPEG2000")));
        QVERIFY(!ShowSettings::isSafeWallpaperType(QString()));
        // A closing line break is refused as well. This guards against a pattern that ends in a
        // plain $, which matches before a final newline.
        QVERIFY(!ShowSettings::isSafeWallpaperType(QStringLiteral("png\n")));
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc has to be included below because
// the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(ShowSettingsTest)
#include "tst_showsettings.moc"
