#include <QtTest>

#include "core/jsonshape.h"
#include "core/jsontextwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

const QString kName = QStringLiteral("name");
const QString kSpeed = QStringLiteral("speed");
const QString kActive = QStringLiteral("active");
const QString kPages = QStringLiteral("pages");
const QString kOwner = QStringLiteral("owner");

// Writes one value under one key: as a text through JsonShape::setText when
// shaped and the value is a text, otherwise by insert (as a builder does).
using Writer = std::function<void(QJsonObject &, bool shaped)>;

Writer number(const QString &key, double value)
{
    return [key, value](QJsonObject &o, bool) { o.insert(key, value); };
}

Writer text(const QString &key, const QString &value)
{
    return [key, value](QJsonObject &o, bool shaped) {
        if (shaped)
            JsonShape::setText(o, key, value);
        else
            o.insert(key, value);
    };
}

// The same through the key's Latin-1 form.
Writer latin1Text(const char *key, const QString &value)
{
    return [key, value](QJsonObject &o, bool shaped) {
        if (shaped)
            JsonShape::setText(o, QLatin1String(key), value);
        else
            o.insert(QLatin1String(key), value);
    };
}

Writer value(const QString &key, const QJsonValue &value)
{
    return [key, value](QJsonObject &o, bool) { o.insert(key, value); };
}

const JsonShape &shape()
{
    static const JsonShape s({kSpeed, kName, kActive, kPages, kOwner});
    return s;
}

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

Q_DECLARE_METATYPE(QList<Writer>)

class JsonShapeTest : public QObject
{
    Q_OBJECT

private slots:
    // An object started from the shape and given every key is the object
    // built key by key: equal, the same text from Qt's writer and from ours.
    void sameAsBuiltKeyByKey_data()
    {
        QTest::addColumn<QList<Writer>>("writers");
        const QJsonArray pages{QJsonObject{{kName, QStringLiteral("p1")}}, 2};
        QTest::newRow("texts empty and not")
            << QList<Writer>{number(kSpeed, 12.5), text(kName, QStringLiteral("Hoist 1")),
                             value(kActive, true), value(kPages, pages), text(kOwner, QString())};
        QTest::newRow("null text") << QList<Writer>{number(kSpeed, 0), text(kName, QString()),
                                                    value(kActive, false), value(kPages, QJsonArray()),
                                                    text(kOwner, QLatin1String(""))};
        QTest::newRow("Latin-1 keys")
            << QList<Writer>{number(kSpeed, 3), latin1Text("name", QStringLiteral("n")), value(kActive, true),
                             value(kPages, 0), latin1Text("owner", QString())};
        QTest::newRow("non-ASCII text, nested object")
            << QList<Writer>{number(kSpeed, -1e300), text(kName, QStringLiteral("Z\u00fcge \u2192 2")),
                             value(kActive, QJsonValue::Null), value(kPages, QJsonObject{{kSpeed, 1}}),
                             text(kOwner, QStringLiteral("x"))};
        QTest::newRow("a value written again, the last one kept")
            << QList<Writer>{text(kName, QStringLiteral("first")),
                             number(kSpeed, 1),
                             value(kActive, true),
                             value(kPages, 3),
                             text(kOwner, QString()),
                             text(kName, QStringLiteral("second")),
                             number(kSpeed, 2)};
        // An undefined value removes the key, from either object.
        QTest::newRow("undefined removes") << QList<Writer>{
            number(kSpeed, 1), text(kName, QStringLiteral("n")), value(kActive, QJsonValue::Undefined),
            value(kPages, 1), text(kOwner, QString())};
        // Keys of no shape go in as usual.
        QTest::newRow("extra key") << QList<Writer>{number(kSpeed, 1),
                                                    text(kName, QString()),
                                                    value(kActive, true),
                                                    value(kPages, 1),
                                                    text(kOwner, QStringLiteral("o")),
                                                    value(QStringLiteral("curve"), QJsonObject{{kSpeed, 3}})};
    }
    void sameAsBuiltKeyByKey()
    {
        QFETCH(QList<Writer>, writers);
        QJsonObject plain;
        QJsonObject shaped = shape().object();
        for (const Writer &write : writers) {
            write(plain, false);
            write(shaped, true);
        }
        QCOMPARE(shaped, plain);
        QCOMPARE(shaped.keys(), plain.keys());
        QCOMPARE(compact(shaped), compact(plain));
        QCOMPARE(JsonTextWriter::compact(shaped), compact(plain));
        // What is copied on goes on the same (a copy is compacted by Qt).
        const QJsonObject outer{{kPages, shaped}};
        QCOMPARE(compact(outer), compact(QJsonObject{{kPages, plain}}));
        QCOMPARE(JsonTextWriter::compact(outer), compact(outer));
    }

    // Objects started from one shape are independent of each other and
    // leave the shape as it was; a key left out keeps its empty text.
    void objectsAreIndependent()
    {
        QJsonObject first = shape().object();
        QJsonObject second = shape().object();
        first.insert(kSpeed, 1);
        JsonShape::setText(first, kName, QStringLiteral("one"));
        second.insert(kSpeed, 2);
        JsonShape::setText(second, kOwner, QStringLiteral("two"));
        QCOMPARE(first.value(kSpeed).toDouble(), 1.0);
        QCOMPARE(first.value(kName).toString(), QStringLiteral("one"));
        QCOMPARE(first.value(kOwner).toString(), QString());
        QCOMPARE(second.value(kSpeed).toDouble(), 2.0);
        QCOMPARE(second.value(kName).toString(), QString());
        QCOMPARE(second.value(kOwner).toString(), QStringLiteral("two"));
        const QJsonObject fresh = shape().object();
        QCOMPARE(fresh.size(), 5);
        for (const QString &key : fresh.keys())
            QCOMPARE(fresh.value(key), QJsonValue(QString()));
    }
};

QTEST_GUILESS_MAIN(JsonShapeTest)
#include "tst_jsonshape.moc"
