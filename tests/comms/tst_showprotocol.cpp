/*
 * Pins down the exact text and decisions of the ShowProtocol functions by calling them directly,
 * with no server or socket. One group covers what goes over the wire: the welcome packet, the
 * reply and the announcement datagram. Another covers the table of which access level may send
 * which command, and the last covers how a received packet is turned into text for a dump. The
 * tests share no state, so they can run in any order or alone.
 */
#include <QtTest>

#include "comms/showprotocol.h"
#include "core/utils.h"
#include "show/access.h"

#include <QJsonArray>

// For a slot with a partner ending in _data, Qt Test runs the partner first and then the slot once
// per row. QFETCH looks columns up by name and type, so a column must be changed in both places.
class ShowProtocolTest : public QObject
{
    Q_OBJECT
private slots:
    void welcomeIsIndentedWithSortedKeys()
    {
        const QUuid id("{7c1f0e2a-15aa-4b6c-9d3e-0f1a2b3c4d5e}");
        // Compared byte for byte, including the four-space indent, the newline after the closing
        // brace and the "{_} " that ends the packet with a space. The uuid goes through
        // Utils::uuidToText, so its text form is not fixed here.
        const QByteArray expected = "{\n"
                                    "    \"hello\": \"Welcome to TARVEL\",\n"
                                    "    \"server-name\": \"Stage Left\",\n"
                                    "    \"server-require-pass\": true,\n"
                                    "    \"server-uuid\": \"" +
                                    Utils::uuidToText(id).toLatin1() +
                                    "\",\n"
                                    "    \"version\": \"1.5.25\"\n"
                                    "}\n{_} ";
        QCOMPARE(ShowProtocol::welcomePacket("Stage Left", true, id), expected);
    }

    void replyCarriesErrorOnlyWhenSet()
    {
        // With no error the access-error key is absent altogether, not 0, while the empty key and
        // name are still sent.
        QCOMPARE(Utils::jsonToPacket(ShowProtocol::reply("none", "", "", false)),
                 QByteArray(R"({"access-credentials":"none","access-key":"","access-name":""}{_} )"));
        // The error argument is a number: true converts to 1, and the two flags below combine to
        // 3.
        QCOMPARE(ShowProtocol::reply("rigger", "k", "ann", true).value("access-error").toInt(), 1);
        const QJsonObject refused = ShowProtocol::reply(
            "rigger", "k", "ann", ShowProtocol::AccessRefused | ShowProtocol::MotionRefused,
            {"Motion refused: the motion engine is not running yet: device-move"});
        QCOMPARE(refused.value("access-error").toInt(), 3);
        QCOMPARE(refused.value("motion-refused").toArray().toVariantList(),
                 QVariantList{"Motion refused: the motion engine is not running yet: device-move"});
        // With neither the motion flag nor any reasons, the list is left out instead of being sent
        // empty.
        QVERIFY(!ShowProtocol::reply("rigger", "k", "ann", ShowProtocol::AccessRefused)
                     .contains("motion-refused"));
    }

    void announcements_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QByteArray("OSTRIK|Stage Left") << true << "Stage Left";
        QTest::newRow("empty name") << QByteArray("OSTRIK|") << true << "";
        QTest::newRow("utf-8 name") << QString("OSTRIK|Bühne ø").toUtf8() << true << "Bühne ø";
        // The length 14 is needed because a QByteArray built from a plain literal would end at the
        // zero byte. The text must be cut there before it is split: otherwise "OSTRIK|Main", zero
        // byte, "|x" would have three parts and be refused like the next row.
        QTest::newRow("up to zero byte") << QByteArray("OSTRIK|Main\0|x", 14) << true << "Main";
        QTest::newRow("three parts") << QByteArray("OSTRIK|Stage|Left") << false << "";
        QTest::newRow("other marker") << QByteArray("OSTRIX|Stage") << false << "";
        QTest::newRow("no separator") << QByteArray("OSTRIK") << false << "";
        QTest::newRow("empty") << QByteArray() << false << "";
    }
    void announcements()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        QFETCH(QString, name);
        // A start value that no row expects, so the "empty name" row passes only if the parser
        // really writes an empty string.
        QString parsed = "untouched";
        QCOMPARE(ShowProtocol::parseAnnouncement(datagram, &parsed), accepted);
        // For refused datagrams only the return value is checked; the name in those rows is a
        // filler.
        if (accepted)
            QCOMPARE(parsed, name);
    }

    void announcementRoundTrip()
    {
        QString name;
        // Feeds the writer's output to the parser, so the two must agree on marker and separator
        // whatever the rows above spell out.
        QVERIFY(ShowProtocol::parseAnnouncement(ShowProtocol::announcement("TARVEL host-7"), &name));
        QCOMPARE(name, QString("TARVEL host-7"));
    }

    void accessFilter_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("command");
        // True means that the command is refused.
        QTest::addColumn<bool>("blocked");
        // Plain ints, because the level column is an int and one row passes a number that is not
        // taken from Access.
        const int admin = Access::Administrator, designer = Access::Designer, programmer = Access::Programmer,
                  rigger = Access::Rigger, op = Access::Operator, viewer = Access::Viewer,
                  none = Access::NoAccess;
        // Designers, and administrators with them, may do anything.
        QTest::newRow("designer device-set-settings") << designer << "device-set-settings" << false;
        QTest::newRow("admin playback-play") << admin << "playback-play" << false;
        QTest::newRow("admin newshow") << admin << "newshow" << false;
        // Programmer.
        QTest::newRow("programmer simplecue-add") << programmer << "simplecue-add" << false;
        QTest::newRow("programmer zone-add-device") << programmer << "zone-add-device" << false;
        QTest::newRow("programmer device-move") << programmer << "device-move" << false;
        QTest::newRow("programmer device-enable") << programmer << "device-enable" << false;
        // Unlike device-move and device-enable above, this is refused, so the kind "device" alone
        // does not decide for a programmer.
        QTest::newRow("programmer device-set-settings") << programmer << "device-set-settings" << true;
        QTest::newRow("programmer group-set-active") << programmer << "group-set-active" << false;
        // Differs from the row above only in the third word, so two words are not enough to judge
        // a command.
        QTest::newRow("programmer group-set-name") << programmer << "group-set-name" << true;
        QTest::newRow("programmer construct-axis-move") << programmer << "construct-axis-move" << false;
        QTest::newRow("programmer construct-reset") << programmer << "construct-reset" << false;
        QTest::newRow("programmer construct-axis-set") << programmer << "construct-axis-set" << true;
        QTest::newRow("programmer construct-remove") << programmer << "construct-remove" << true;
        // Splits into an empty first word and "x". A missing kind is not by itself a reason to
        // refuse a programmer.
        QTest::newRow("programmer empty kind") << programmer << "-x" << false;
        // Rigger.
        QTest::newRow("rigger playback-play") << rigger << "playback-play" << false;
        QTest::newRow("rigger timer-start") << rigger << "timer-start" << false;
        QTest::newRow("rigger timecue-load") << rigger << "timecue-load" << false;
        // Same kind as timecue-load above, which is allowed: a rigger may run time cues but not
        // add them, so here the second word decides.
        QTest::newRow("rigger timecue-add") << rigger << "timecue-add" << true;
        QTest::newRow("rigger simplecue-add") << rigger << "simplecue-add" << true;
        QTest::newRow("rigger group-set-active") << rigger << "group-set-active" << false;
        QTest::newRow("rigger construct-axis-move") << rigger << "construct-axis-move" << false;
        QTest::newRow("rigger device-remove") << rigger << "device-remove" << true;
        QTest::newRow("rigger zone-add-device") << rigger << "zone-add-device" << true;
        // Operator.
        QTest::newRow("operator playback-play") << op << "playback-play" << false;
        QTest::newRow("operator timecue-release") << op << "timecue-release" << false;
        QTest::newRow("operator device-move") << op << "device-move" << true;
        QTest::newRow("operator timecue-add") << op << "timecue-add" << true;
        // Stops act for every logged-in level but viewer.
        for (int level : {programmer, rigger, op}) {
            // Three levels times five stops give 15 rows. The level and command in the row name
            // keep the names distinct.
            for (const char *stop : {"items-stop-all", "device-stop", "device-controlledstop",
                                     "construct-axis-stop", "construct-axis-controlledstop"}) {
                QTest::addRow("level %d %s", level, stop) << level << QString(stop) << false;
            }
        }
        // Shares its first two words with items-stop-all, so the exemption for stops must match
        // the third word too.
        QTest::newRow("operator items-stop-other") << op << "items-stop-other" << true;
        QTest::newRow("viewer items-stop-all") << viewer << "items-stop-all" << true;
        QTest::newRow("viewer playback-play") << viewer << "playback-play" << true;
        // Without a login even a stop is refused.
        QTest::newRow("none device-stop") << none << "device-stop" << true;
        // A level outside the range gets nothing, not even playback-play, which an operator may
        // send.
        QTest::newRow("out of range") << 9 << "playback-play" << true;
        // A long command is judged by its first three words.
        QTest::newRow("programmer long device") << programmer << "device-set-a-b-c-d" << true;
        // Judged as "playback", "play", "a"; the words after that change nothing, so it is allowed
        // like playback-play.
        QTest::newRow("rigger long playback") << rigger << "playback-play-a-b-c-d" << false;
        QTest::newRow("rigger long simplecue") << rigger << "simplecue-add-a-b-c-d" << true;
        // Its first three words are "group", "set", "name", so it is refused exactly as
        // group-set-name is.
        QTest::newRow("programmer long group") << programmer << "group-set-name-a-b-c" << true;
        // Words compare exactly.
        QTest::newRow("case matters") << op << "Playback-play" << true;
    }
    void accessFilter()
    {
        QFETCH(int, level);
        QFETCH(QString, command);
        QFETCH(bool, blocked);
        QCOMPARE(ShowProtocol::isCommandBlocked(command, level), blocked);
    }

    void dumpMasksSecretsAndIsBounded_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QString>("leak");
        // The closing brace is missing, as in the rows below that are cut off or followed by junk.
        // The packet is not valid JSON, so masking has to work on the raw text and not on a parsed
        // object.
        QTest::newRow("password string") << QByteArray(R"({"password":"s3cret","x":1)") << "s3cret";
        QTest::newRow("access object")
            << QByteArray(R"({"access":{"username":"ann","password":"Zm9v"},)") << "Zm9v";
        // A mask that took the escaped quote for the end of the value would leave b-secret
        // readable.
        QTest::newRow("escaped quote") << QByteArray(R"({"password":"a\"b-secret"} junk)") << "b-secret";
        // No closing quote follows, so the mask must run to the end of the packet.
        QTest::newRow("cut off value") << QByteArray(R"({"password":"unterminated-secret)") << "secret";
    }
    void dumpMasksSecretsAndIsBounded()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QString, leak);
        const QString dump = ShowProtocol::maskedDump(packet);
        QVERIFY2(!dump.contains(leak), qPrintable(dump));
        // Together with the check above this demands a replacement: a dump that merely dropped the
        // value would fail.
        QVERIFY(dump.contains("***"));
    }

    void dumpIsOnePrintableLine_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QString>("dump");
        // The expected texts are raw strings, so \x00 there is four visible characters, while in
        // the packet it is one byte. The length 8 keeps the leading zero byte in the array.
        QTest::newRow("nul first") << QByteArray("\0{\"x\":1}", 8) << R"(\x00{"x":1})";
        QTest::newRow("invalid utf-8") << QByteArray("{\"a\":\"\xff\xfe b\"}") << R"({"a":"\xFF\xFE b"})";
        QTest::newRow("stray continuation") << QByteArray("a\x80z") << R"(a\x80z)";
        QTest::newRow("cut sequence at the end") << QByteArray("ab\xc3") << R"(ab\xC3)";
        // C0 AF is a two-byte spelling of "/", which UTF-8 forbids. Each byte is escaped instead
        // of being decoded to a slash.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << R"(\xC0\xAF)";
        // These bytes would decode to U+D800, half of a surrogate pair, which is not valid in
        // UTF-8 either.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << R"(\xED\xA0\x80)";
        QTest::newRow("line breaks and tab") << QByteArray("{\n\t\"x\":1\r}") << R"({\x0A\x09"x":1\x0D})";
        QTest::newRow("delete and escape") << QByteArray("\x7f\x1b[2J") << R"(\x7F\x1B[2J)";
        // Valid UTF-8 for U+0085, but a control character, so both of its bytes are escaped.
        // U+2028 in the next row is valid as well, yet would break the line in some viewers.
        QTest::newRow("c1 control") << QByteArray("a\xc2\x85z") << R"(a\xC2\x85z)";
        QTest::newRow("line separator") << QByteArray("a\xe2\x80\xa8z") << R"(a\xE2\x80\xA8z)";
        QTest::newRow("printable utf-8 kept") << QString("Bühne ø €").toUtf8() << "Bühne ø €";
        // Needs four bytes in UTF-8 and two QChars in a QString; it must come through whole.
        QTest::newRow("astral character kept")
            << QString::fromUcs4(U"x\U0001F3ADy").toUtf8() << QString::fromUcs4(U"x\U0001F3ADy");
        QTest::newRow("nul first with password")
            << QByteArray("\0{\"password\":\"secret\"}", 22) << R"(\x00{"password":"***"})";
        // The bad byte and the zero byte lie inside the value, so they vanish under the mask and
        // leave no escapes behind.
        QTest::newRow("password with invalid utf-8")
            << QByteArray("{\"password\":\"s\xff\x00t\",\"x\":1}", 25) << R"({"password":"***","x":1})";
        // Whitespace around the colon must not hide the value from the mask. It disappears with
        // the value, and the whole object becomes one "***".
        QTest::newRow("line break before the value")
            << QByteArray("{\"access\"\n:\r\n{\"key\":\"k\"},\"x\":\x01}") << R"({"access":"***","x":\x01})";
        // The cap counts the escapes and never splits one.
        QTest::newRow("over 1 KiB of nul") << QByteArray(5000, '\0') << QString(R"(\x00)").repeated(256);
        // "a" and 255 escapes of four bytes make 1021 bytes. One more escape would make 1025, past
        // 1024, so it is left out whole.
        QTest::newRow("over 1 KiB, escape at the cut")
            << QByteArray("a") + QByteArray(3000, '\xff') << "a" + QString(R"(\xFF)").repeated(255);
        // Masking comes before the cap, or the 3000 p's would use it up. The masked start takes 18
        // bytes and 251 escapes take 1004, 1022 in all; another escape would not fit.
        QTest::newRow("over 1 KiB, password masked")
            << QByteArray("{\"password\":\"") + QByteArray(3000, 'p') + "\"," + QByteArray(3000, '\n')
            << R"({"password":"***",)" + QString(R"(\x0A)").repeated(251);
    }
    void dumpIsOnePrintableLine()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QString, dump);
        const QString got = ShowProtocol::maskedDump(packet);
        QCOMPARE(got, dump);
        // Measured in UTF-8 bytes, since a QString's own size counts UTF-16 units and would be too
        // small for accented text.
        QVERIFY(got.toUtf8().size() <= ShowProtocol::MaxDumpBytes);
    }

    void escapedTextIsUncapped()
    {
        // 2000 zero bytes become 8000 characters, far beyond the cap of maskedDump. The password
        // stays as it is: this function only escapes, so hiding values is left to maskedDump.
        const QByteArray bytes = QByteArray(2000, '\0') + "\"password\":\"x\"";
        QCOMPARE(ShowProtocol::escapedText(bytes), QString(R"(\x00)").repeated(2000) + "\"password\":\"x\"");
    }

    void dumpStopsAtOneKiB()
    {
        const QByteArray big = "{\"x\":\"" + QByteArray(100000, 'a') + QString("é").toUtf8().repeated(10);
        QVERIFY(ShowProtocol::maskedDump(big).toUtf8().size() <= ShowProtocol::MaxDumpBytes);
        // Each é takes two bytes, 4000 in all, so a cap that counted characters would let too many
        // bytes through.
        const QByteArray accents = QString("é").toUtf8().repeated(2000);
        const QString dump = ShowProtocol::maskedDump(accents);
        QVERIFY(dump.toUtf8().size() <= ShowProtocol::MaxDumpBytes);
        // Half an é would decode to the replacement character, so its absence shows that the cut
        // falls between characters.
        QVERIFY(!dump.contains(QChar::ReplacementCharacter));
    }
};

// Creates a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(ShowProtocolTest)
#include "tst_showprotocol.moc"
