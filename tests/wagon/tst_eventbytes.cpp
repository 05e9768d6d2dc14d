#include <QtTest>

#include "wagon/eventdecodeexamples.h"
#include "wagon/eventexamples.h"
#include "wagon/schematools.h"

using SchemaTools::Builder;

// The wire bytes of the wagon error events: what our classes write for an
// event, what they read back, and that Debian's protoc, given the same
// event as text, writes the same bytes and reads ours to the same text.
class EventBytesTest : public QObject
{
    Q_OBJECT

    static std::unique_ptr<google::protobuf::Message> newMessage(const QString &fullName)
    {
        const google::protobuf::Descriptor *descriptor =
            google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(fullName.toStdString());
        if (!descriptor)
            return nullptr;
        return std::unique_ptr<google::protobuf::Message>(
            google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
    }

private slots:
    void encode_data()
    {
        QTest::addColumn<Builder>("message");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        for (const EventExamples::Encode &example : EventExamples::encodeExamples())
            QTest::newRow(example.name.c_str()) << example.message << example.text << example.bytes;
    }

    // Our bytes are the expected ones and read back to an equal message;
    // protoc encodes the same message, given as text, to the same bytes.
    void encode()
    {
        QFETCH(Builder, message);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);

        const std::shared_ptr<google::protobuf::Message> built = message();
        const std::string wanted = SchemaTools::bytes(expected.constData());
        QCOMPARE(SchemaTools::hex(built->SerializeAsString()), SchemaTools::hex(wanted));
        QCOMPARE(int(built->ByteSizeLong()), int(wanted.size()));

        std::unique_ptr<google::protobuf::Message> parsed(built->New());
        QVERIFY(parsed->ParseFromString(wanted));
        QVERIFY2(EventExamples::equal(*parsed, *built), parsed->DebugString().c_str());
        QCOMPARE(QByteArray::fromStdString(parsed->DebugString()),
                 QByteArray::fromStdString(built->DebugString()));
        QCOMPARE(SchemaTools::hex(parsed->SerializeAsString()), SchemaTools::hex(wanted));

        bool ok = false;
        const QByteArray encoded =
            SchemaTools::protoc(QStringLiteral("--encode"), QString::fromStdString(built->GetTypeName()),
                                QString::fromStdString(built->GetDescriptor()->file()->name()), text, &ok);
        QVERIFY(ok);
        QCOMPARE(SchemaTools::hex(encoded.toStdString()), SchemaTools::hex(wanted));
    }

    void decode_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("written");
        for (const EventExamples::Decode &example : EventExamples::decodeExamples())
            QTest::newRow(example.name)
                << QString::fromLatin1(example.type) << example.input << example.text << example.written;
    }

    // Our reading of the bytes is the one protoc prints, and we write back
    // what our classes hold: known fields in number order, then the kept
    // unknown ones.
    void decode()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, written);

        const QString fullName = QStringLiteral("dornbeck.protobuf.") + type;
        std::unique_ptr<google::protobuf::Message> parsed = newMessage(fullName);
        QVERIFY(parsed);
        const std::string bytes = SchemaTools::bytes(input.constData());
        QVERIFY(parsed->ParseFromString(bytes));
        QCOMPARE(QByteArray::fromStdString(parsed->DebugString()), text);
        QCOMPARE(SchemaTools::hex(parsed->SerializeAsString()),
                 SchemaTools::hex(SchemaTools::bytes(written.constData())));

        // What we write back reads to the same message again.
        std::unique_ptr<google::protobuf::Message> again(parsed->New());
        QVERIFY(again->ParseFromString(parsed->SerializeAsString()));
        QCOMPARE(QByteArray::fromStdString(again->DebugString()), text);

        bool ok = false;
        const QByteArray decoded =
            SchemaTools::protoc(QStringLiteral("--decode"), fullName,
                                QString::fromStdString(parsed->GetDescriptor()->file()->name()),
                                QByteArray::fromStdString(bytes), &ok);
        QVERIFY(ok);
        QCOMPARE(decoded, text);
    }

    void malformed_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("input");
        for (const EventExamples::Refused &example : EventExamples::malformedExamples())
            QTest::newRow(example.name) << QString::fromLatin1(example.type) << example.input;
    }

    // Malformed bytes fail the parse of the whole event.
    void malformed()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, input);
        std::unique_ptr<google::protobuf::Message> parsed =
            newMessage(QStringLiteral("dornbeck.protobuf.") + type);
        QVERIFY(parsed);
        QVERIFY(!parsed->ParseFromString(SchemaTools::bytes(input.constData())));
    }
};

QTEST_GUILESS_MAIN(EventBytesTest)
#include "tst_eventbytes.moc"
