/*
 * Feeds literal documents to KX::readConfigurationText() and checks both its verdict and the
 * Configuration it leaves behind. Most tests start from a message that already has content, so a
 * failed read that changes it and a successful read that leaves remains both show up. Refusals
 * come from two stages, the runtime's parser, which logs its errors, and a later UTF-8 check,
 * which warns with the field's full name; the data rows tell them apart. The UTF-8 rule is
 * compared with the runtime's binary parser instead of a fixed list of verdicts, and a generated
 * sample is finally written as text and read back.
 */
#include <QtTest>

#include "wagon/configurationtext.h"
#include "wagon/schematools.h"
#include "wagon/schemautf8.h"
#include "wagon/wagonsamples.h"

#include "WagonConfiguration.pb.h"

#include <google/protobuf/util/message_differencer.h>

using dornbeck::protobuf::Cabinet;
using dornbeck::protobuf::Configuration;

// The wagon configuration text reader: the runtime's text parser in its
// default settings, all or nothing, text after a NUL ignored, strings
// that are not UTF-8 refused, and the simulate option.
class ConfigurationTextTest : public QObject
{
    Q_OBJECT

    // A configuration that a failed read must leave as it is.
    static Configuration sentinel()
    {
        // Fills both a cabinet and the line map, so a change to either part shows. No document in
        // the data rows sets virtual_y_track, so a track found after a read can only come from
        // here.
        Configuration config;
        config.add_cabinet()->set_cabinet_comment("kept");
        config.mutable_line_map()->add_virtual_y_track(4.0f);
        return config;
    }

private slots:
    void emptyDocument()
    {
        // Starting from a filled message shows that an empty document succeeds and clears the old
        // content, and does not merely leave the target alone.
        Configuration config = sentinel();
        QVERIFY(KX::readConfigurationText(QByteArray(), false, &config));
        QCOMPARE(config.cabinet_size(), 0);
        QVERIFY(!config.has_line_map());
        QCOMPARE(config.ByteSizeLong(), std::size_t(0));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("document");
        // Empty when the runtime's parser itself refuses the text; refused() then asks for a
        // logged error instead.
        QTest::addColumn<QString>("warning"); // our own warning, for refusals after a parse

        QTest::newRow("unknown field name")
            << QByteArray("cabinet { drive_unit { du_idx: 3 } }") << QString();
        QTest::newRow("unknown enum name")
            << QByteArray(
                   "cabinet { lock_cabinet { dk832_4260_velmar_lock_cabinet { type: REVOLVE_STAGE } } }")
            << QString();
        // The text parser is stricter here than the binary format, where a repeated singular field
        // is accepted and the last value wins.
        QTest::newRow("singular field twice")
            << QByteArray("cabinet { drive_unit { du_id: 1 du_id: 2 } }") << QString();
        QTest::newRow("singular message twice") << QByteArray("line_map {} line_map {}") << QString();
        QTest::newRow("two members of a cabinet")
            << QByteArray("cabinet { drive_unit {} line_sensor {} }") << QString();
        // The comment counts as a member of the cabinet too, so it cannot annotate a cabinet of
        // another kind.
        QTest::newRow("comment beside a member")
            << QByteArray("cabinet { cabinet_comment: 'c' amplifier_cabinet {} }") << QString();
        QTest::newRow("two control-cabinet models")
            << QByteArray("cabinet { control_cabinet { plain_cabinet: true "
                          "dk807_4410_harlind_control_cabinet {} } }")
            << QString();
        QTest::newRow("master and slave")
            << QByteArray("cabinet { control_cabinet { master_slave_configuration { master {} slave {} } } }")
            << QString();
        QTest::newRow("two Velmar members")
            << QByteArray("cabinet { control_cabinet { dk832_4410_velmar_control_cabinet {"
                          " velmar_revolve_disc {} standard_wagon {} } } }")
            << QString();
        QTest::newRow("text that does not parse") << QByteArray("cabinet { drive_unit {") << QString();
        // The first cabinet is valid and comes before the error, so this row would catch a reader
        // that keeps what it had parsed so far.
        QTest::newRow("a later error refuses the whole document")
            << QByteArray(
                   "cabinet { control_cabinet { simulate_bus: true } }\ncabinet { charger_cabinet { x: 1 } }")
            << QString();
        // The literal is split after \xFC because a hex escape takes every hex digit that follows,
        // and the "f" of "ft" is one.
        QTest::newRow("Latin-1 byte in a comment") << QByteArray("cabinet { cabinet_comment: 'gepr\xFC"
                                                                 "ft' }")
                                                   << QString("dornbeck.protobuf.Cabinet.cabinet_comment");
        // The document is pure ASCII: the parser turns \351 into the byte E9. Checking the
        // document's own bytes would miss it, so the parsed strings have to be checked.
        QTest::newRow("escaped invalid byte in a line sensor name")
            << QByteArray("cabinet { line_sensor { name: 'L\\351' } }")
            << QString("dornbeck.protobuf.LineSensor.name");
        // \300\200 is C0 80, an overlong form of NUL. The check must go into map values, which are
        // named through the map's entry type.
        QTest::newRow("invalid sibling value")
            << QByteArray(
                   "cabinet { control_cabinet { dk832_4410_velmar_control_cabinet { velmar_revolve_stage {"
                   " sibling { key: 1 value: '\\300\\200' } } } } }")
            << QString("dornbeck.protobuf.ControlCabinet.VelmarConfiguration.VelmarRevolveStage.SiblingEntry."
                       "value");
        // \355\240\200 is ED A0 80, the surrogate U+D800. The valid two-byte character in the
        // first cabinet must not stop the search or be reported.
        QTest::newRow("invalid slave address after valid cabinets")
            << QByteArray("cabinet { cabinet_comment: 'ok \xC3\xBC' }\ncabinet { control_cabinet {"
                          " master_slave_configuration { master { slave { slave_address: '\\355\\240\\200' } "
                          "} } } }")
            << QString(
                   "dornbeck.protobuf.ControlCabinet.MasterSlaveConfiguration.Master.Slave.slave_address");
        QTest::newRow("invalid group name") << QByteArray("line_map { group { name: '\\377' } }")
                                            << QString("dornbeck.protobuf.LineMap.LineGroup.name");
    }

    // Refused as a whole: the configuration keeps its content; the runtime
    // logs a parse error, our check names a field that is not UTF-8.
    void refused()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, warning);
        // QtTest also fails the row if no matching warning arrives, so this demands the warning as
        // well as silencing it. Escaping keeps the dots in the field name literal.
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
        // The constructor empties the shared list of lines, so the check at the end sees only what
        // this row logged.
        SchemaTools::LogCapture log;
        Configuration config = sentinel();
        // Both settings are tried on the same message, so the simulate option must not touch it on
        // a failed read either.
        for (bool simulate : {false, true})
            QVERIFY(!KX::readConfigurationText(document, simulate, &config));
        QVERIFY(google::protobuf::util::MessageDifferencer::Equals(config, sentinel()));
        if (warning.isEmpty())
            QVERIFY(!SchemaTools::LogCapture::lines().empty());
    }

    void accepted_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("text"); // DebugString of what was read

        // DebugString() writes bytes outside ASCII as octal escapes, so C3 BC appears as \303\274
        // in the expected text.
        QTest::newRow("comment entry stays an entry")
            << QByteArray("cabinet { cabinet_comment: 'Kabinett \xC3\xBC' }\ncabinet {}")
            << QByteArray("cabinet {\n  cabinet_comment: \"Kabinett \\303\\274\"\n}\ncabinet {\n}\n");
        // The length is given because QByteArray would otherwise stop at the NUL: 57 characters of
        // text, the NUL, 18 characters of nonsense and the literal's own terminator make 77. The
        // part behind the NUL would not parse, so acceptance proves it was never read.
        QTest::newRow("bytes after a NUL are ignored")
            << QByteArray("cabinet { charger_cabinet { dk807_4580_charger: false } }\0cabinet { nonsense", 77)
            << QByteArray("cabinet {\n  charger_cabinet {\n    dk807_4580_charger: false\n  }\n}\n");
        QTest::newRow("a NUL first is an empty document") << QByteArray("\0cabinet {}", 11) << QByteArray();
        // A bracketed list and a single value for the same field add up: [1, 2] followed by 3
        // gives three entries in that order.
        QTest::newRow("enum by name, lists bracketed and repeated, comments")
            << QByteArray(
                   "# wagon 3\ncabinet { translation_encoder_cabinet { dk832_4150_friction_encoder_system {"
                   " x_encoder: ENCODER_1 } } }\nline_map { virtual_x_track: [1, 2] virtual_x_track: 3 }\n")
            << QByteArray(
                   "cabinet {\n  translation_encoder_cabinet {\n    dk832_4150_friction_encoder_system {\n"
                   "      x_encoder: ENCODER_1\n    }\n  }\n}\nline_map {\n  virtual_x_track: 1\n"
                   "  virtual_x_track: 2\n  virtual_x_track: 3\n}\n");
        // Only unknown enum names are refused; a number without a name is stored and printed as a
        // number.
        QTest::newRow("an enum number outside the table is kept")
            << QByteArray("cabinet { lock_cabinet { dk832_4260_velmar_lock_cabinet { type: 9 } } }")
            << QByteArray("cabinet {\n  lock_cabinet {\n    dk832_4260_velmar_lock_cabinet {\n      type: 9\n"
                          "    }\n  }\n}\n");
        // The entries are written with key 3 before key 1, but DebugString() prints a map sorted
        // by key, hence the other order in the expected text.
        QTest::newRow("map entries in the text")
            << QByteArray(
                   "cabinet { control_cabinet { dk832_4410_velmar_control_cabinet { velmar_revolve_stage {"
                   " own_id: 2 sibling { key: 3 value: 'b' } sibling { key: 1 value: 'a' } } } } }")
            << QByteArray(
                   "cabinet {\n  control_cabinet {\n    dk832_4410_velmar_control_cabinet {\n"
                   "      velmar_revolve_stage {\n        own_id: 2\n        sibling {\n          key: 1\n"
                   "          value: \"a\"\n        }\n        sibling {\n          key: 3\n"
                   "          value: \"b\"\n        }\n      }\n    }\n  }\n}\n");
    }

    void accepted()
    {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, text);
        // Anything left over from the sentinel would appear in the compared text.
        Configuration config = sentinel();
        QVERIFY(KX::readConfigurationText(document, false, &config));
        QCOMPARE(QByteArray::fromStdString(config.DebugString()), text);
    }

    // Simulate sets simulate_bus in every control cabinet, also one already
    // true, and touches no other entry; without it the file's values stay.
    void simulate()
    {
        // Control cabinets sit at indexes 0, 2 and 4, with the field absent, true, and absent in
        // an empty message. The comment that reads "simulate_bus" shows that the option works on
        // the field and not on the text.
        const QByteArray document = "cabinet { control_cabinet { plain_cabinet: true } }\n"
                                    "cabinet { drive_unit { du_id: 1 du_61_12 {} } }\n"
                                    "cabinet { control_cabinet { simulate_bus: true } }\n"
                                    "cabinet { cabinet_comment: 'simulate_bus' }\n"
                                    "cabinet { control_cabinet {} }\n"
                                    "cabinet {}\n"
                                    "line_map { line_offset { x: 1 } }\n";
        Configuration plain;
        QVERIFY(KX::readConfigurationText(document, false, &plain));
        QCOMPARE(plain.cabinet(0).control_cabinet().simulate_bus(), false);
        QCOMPARE(plain.cabinet(2).control_cabinet().simulate_bus(), true);
        QCOMPARE(plain.cabinet(4).control_cabinet().simulate_bus(), false);

        Configuration simulated;
        QVERIFY(KX::readConfigurationText(document, true, &simulated));
        QCOMPARE(simulated.cabinet_size(), plain.cabinet_size());
        for (int i = 0; i < plain.cabinet_size(); ++i) {
            Cabinet expected = plain.cabinet(i);
            // The test is needed because mutable_control_cabinet() creates the message when it is
            // absent, which would turn the expected drive unit at index 1 into something else.
            if (expected.has_control_cabinet())
                expected.mutable_control_cabinet()->set_simulate_bus(true);
            QVERIFY2(google::protobuf::util::MessageDifferencer::Equals(simulated.cabinet(i), expected),
                     simulated.cabinet(i).DebugString().c_str());
        }
        // Checked directly because the loop takes its expectation from `plain`: if both reads lost
        // the empty control cabinet, the loop would still pass.
        QVERIFY(simulated.cabinet(4).control_cabinet().simulate_bus());
        QVERIFY(google::protobuf::util::MessageDifferencer::Equals(simulated.line_map(), plain.line_map()));
    }

    // The reader refuses exactly the strings that the binary parser of the
    // runtime refuses.
    void utf8AgreesWithTheWireParser_data()
    {
        QTest::addColumn<QByteArray>("text");

        // The explicit length keeps the NUL and the "b" behind it in the value.
        QTest::newRow("ASCII and NUL") << QByteArray("a\0b", 3);
        QTest::newRow("two bytes") << QByteArray("\xC3\xA9");
        QTest::newRow("three bytes") << QByteArray("\xE2\x80\x93");
        QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x9A\x83");
        // A noncharacter, yet correctly encoded, so it belongs with the accepted forms.
        QTest::newRow("U+FFFF") << QByteArray("\xEF\xBF\xBF");
        QTest::newRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF");
        QTest::newRow("Latin-1") << QByteArray("\xE9t\xE9");
        QTest::newRow("lone continuation") << QByteArray("\x80");
        QTest::newRow("overlong two bytes") << QByteArray("\xC0\x80");
        // C1 BF decodes to 7F, which fits in one byte, so the two-byte form is overlong.
        QTest::newRow("overlong C1") << QByteArray("\xC1\xBF");
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF");
        QTest::newRow("overlong four bytes") << QByteArray("\xF0\x80\x80\xAF");
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80");
        // F4 90 80 80 decodes to 110000 hex, one past the last code point.
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80");
        QTest::newRow("F5") << QByteArray("\xF5\x80\x80\x80");
        QTest::newRow("truncated at the end") << QByteArray("ok\xE2\x82");
        QTest::newRow("truncated before ASCII") << QByteArray("\xE2\x82z");
    }

    void utf8AgreesWithTheWireParser()
    {
        QFETCH(QByteArray, text);
        // Keeps the runtime's complaints about invalid strings out of the test output; the lines
        // themselves are not examined.
        SchemaTools::LogCapture log;
        Cabinet cabinet;
        cabinet.set_cabinet_comment(text.toStdString());
        Configuration wire;
        // Wraps the cabinet by hand as field 1 of a Configuration: 0A is field number 1 with a
        // length-delimited value, followed by the length and the bytes. One length byte is enough
        // only below 128, which holds for these texts of at most four bytes.
        const bool wireAccepts = wire.ParseFromString("\x0A" + std::string(1, char(cabinet.ByteSizeLong())) +
                                                      cabinet.SerializeAsString());
        QCOMPARE(KX::isValidUtf8(text.constData(), std::size_t(text.size())), wireAccepts);

        QByteArray document = "cabinet { cabinet_comment: \"";
        // Writes each byte as a three-digit octal escape, for example "a" as \141 and E9 as \351.
        // A NUL becomes \000, so it reaches the value instead of ending the document. The cast to
        // uchar keeps bytes from 80 up from turning negative.
        for (char c : text)
            document += '\\' + QByteArray::number(uint(uchar(c)), 8).rightJustified(3, '0');
        document += "\" }";
        // Set only when a refusal is expected, since an announced warning that never comes fails
        // the test.
        if (!wireAccepts)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cabinet_comment"));
        Configuration config;
        QCOMPARE(KX::readConfigurationText(document, false, &config), wireAccepts);
        if (wireAccepts)
            QCOMPARE(QByteArray::fromStdString(config.cabinet(0).cabinet_comment()), text);
    }

    // What the runtime writes as text reads back to the same message.
    void debugStringReadsBack()
    {
        const Configuration config = WagonSamples::configuration(2 * WagonSamples::cabinetKinds, 3, 4, 10);
        Configuration read;
        QVERIFY(KX::readConfigurationText(QByteArray::fromStdString(config.DebugString()), false, &read));
        QVERIFY(google::protobuf::util::MessageDifferencer::Equals(read, config));
        // An empty result means no field was found invalid, which must agree with the read having
        // succeeded.
        QVERIFY(KX::invalidUtf8Field(read).empty());
    }
};

QTEST_GUILESS_MAIN(ConfigurationTextTest)
#include "tst_configurationtext.moc"
