/*
 * Reads motor settings from an XML file into one array of doubles plus two texts, then keeps a
 * copy of the file. parse drives it: readMotorModel takes the root's attributes and children,
 * passes the nested speed block to readVariableSpeedControl, and both store numbers through
 * readNumber. The shared reader moves forward only, so each helper must leave it at the end tag of
 * the element it was given. A bad value is logged and skipped without stopping the rest.
 */
#include "motion/library/personalityparser.h"

#include "motion/library/library.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <cmath>

namespace {
// Indexed by PersonalityParser::Index 0 to 20.
const char *const kPersonalityElements[] = {
    "EncoderScaling",    "LoadcellScaling",    "LoadcellTare",  "OverloadLimit", "UnderloadLimit",
    "PreMoveBrakeDelay", "PostMoveBrakeDelay", "WindowStatic",  "WindowDynamic", "DefaultSpeed",
    "DefaultAccel",      "DefaultDecel",       "MaxSpeedClamp", "MaxAccelClamp", "MaxDecelClamp",
    "EstopDecel",        "DeadmanDecel",       "ErrorDecel",    "MinSpeedClamp", "MinAccelClamp",
    "MinDecelClamp"};
// Splits the name table by level: indexes below it belong to the root, the others to the speed
// block. The table and the enum must keep the same order.
constexpr int kPersonalityFirstSpeed = PersonalityParser::DefaultSpeed;
constexpr int kPersonalityNumbers = PersonalityParser::MinDecelClamp + 1;
} // namespace

PersonalityParser::PersonalityParser(QObject *parent) : QObject(parent)
{
    // Fills the slots of CopyName and ModelName too; no number is stored there later, as those two
    // live in strings.
    for (double &value : m_values)
        value = NotGiven;
}

QString PersonalityParser::elementName(int index)
{
    return index >= 0 && index < kPersonalityNumbers ? QString::fromLatin1(kPersonalityElements[index])
                                                     : QString();
}

bool PersonalityParser::isGiven(int index) const
{
    if (index == CopyName)
        return !m_copyName.isEmpty();
    if (index == ModelName)
        return !m_modelName.isEmpty();
    // The exact comparison works because NotGiven is assigned and not computed; a file that really
    // holds -1234567890 counts as not given.
    return index >= 0 && index < NumberCount && m_values[index] != NotGiven;
}

double PersonalityParser::value(int index) const
{
    if (index == CopyName || index == ModelName || index < 0 || index >= NumberCount)
        return NotGiven;
    return m_values[index];
}

// Earlier values are not cleared, so a second call on the same parser would mix two files.
bool PersonalityParser::parse(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcLibrary).noquote()
            << "Motor personality: cannot open" << path << ":" << file.errorString();
        return false;
    }
    // Kept for the diagnostics of readNumber and readId, which do not get the path.
    m_path = path;
    QXmlStreamReader xml(&file);
    if (xml.readNextStartElement() && xml.name() == QLatin1String("MotorModel"))
        readMotorModel(xml);
    // A broken document does not make the call fail: the file is still copied and true returned.
    if (xml.hasError())
        qCWarning(lcLibrary).noquote()
            << "Motor personality" << path << "ends early at line" << xml.lineNumber() << ":"
            << xml.errorString() << "; the values read before stay";
    file.close();
    copyFile(path);
    return true;
}

void PersonalityParser::readMotorModel(QXmlStreamReader &xml)
{
    // Taken before the first child is read, since the reader holds attributes only while it stands
    // on the start tag.
    const QXmlStreamAttributes attributes = xml.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == QLatin1String("ManufacturerId"))
            readId(attribute.value().toString(), ManufacturerId);
        else if (attribute.name() == QLatin1String("ProductId"))
            readId(attribute.value().toString(), ProductId);
    }
    // Ends at the closing tag of the root. That works only because each branch consumes its child
    // completely; one left open would have its own children read as the root's.
    while (xml.readNextStartElement()) {
        const QStringRef name = xml.name();
        if (name == QLatin1String("Name")) {
            m_modelName = readText(xml);
        } else if (name == QLatin1String("VariableSpeedControl")) {
            readVariableSpeedControl(xml);
        } else {
            int index = 0;
            // Stops at 9 when no root-level name matches, so a "DefaultSpeed" placed directly
            // under the root is skipped, not stored.
            while (index < kPersonalityFirstSpeed && name != QLatin1String(kPersonalityElements[index]))
                ++index;
            if (index < kPersonalityFirstSpeed)
                readNumber(xml, index);
            else
                xml.skipCurrentElement();
        }
    }
}

void PersonalityParser::readVariableSpeedControl(QXmlStreamReader &xml)
{
    while (xml.readNextStartElement()) {
        // Starts at 9 for the same reason: a root-level name inside this block runs to the end of
        // the table and is skipped.
        int index = kPersonalityFirstSpeed;
        while (index < kPersonalityNumbers && xml.name() != QLatin1String(kPersonalityElements[index]))
            ++index;
        if (index < kPersonalityNumbers)
            readNumber(xml, index);
        else
            xml.skipCurrentElement();
    }
}

// Only the first token counts as text: "AB", a child, then "CD" gives "AB", and a child that comes
// first gives an empty text.
QString PersonalityParser::readText(QXmlStreamReader &xml)
{
    QString text;
    const QXmlStreamReader::TokenType token = xml.readNext();
    // The reader is already at the end tag; skipping here would swallow the rest of the parent.
    if (token == QXmlStreamReader::EndElement)
        return text;
    if (token == QXmlStreamReader::Characters)
        text = xml.text().toString();
    if (token == QXmlStreamReader::StartElement && !xml.hasError())
        xml.skipCurrentElement(); // the child that came first
    if (!xml.hasError())
        xml.skipCurrentElement();
    return text;
}

void PersonalityParser::readNumber(QXmlStreamReader &xml, int index)
{
    const QString text = readText(xml);
    // Drops a number whose element broke off, as "12" may be the start of "1250".
    if (xml.hasError())
        return;
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        qCWarning(lcLibrary).noquote()
            << QStringLiteral("Motor personality %1: %2 \"%3\" is no number; not applied")
                   .arg(m_path, elementName(index), text.trimmed().left(40));
        return;
    }
    m_values[index] = number;
}

// Decimal only, so "0x10" is refused, as is a number too large for an int. An accepted id is held
// exactly, since a double represents each 32-bit integer.
void PersonalityParser::readId(const QString &text, int index)
{
    bool ok = false;
    const int id = text.trimmed().toInt(&ok);
    if (!ok) {
        qCWarning(lcLibrary).noquote()
            << QStringLiteral("Motor personality %1: %2 \"%3\" is no integer; not applied")
                   .arg(m_path,
                        index == ManufacturerId ? QStringLiteral("ManufacturerId")
                                                : QStringLiteral("ProductId"),
                        text.left(40));
        return;
    }
    m_values[index] = id;
}

void PersonalityParser::copyFile(const QString &path)
{
    // Both separators are split whatever the platform: "C:\motors/lift.xml" gives "lift.xml". A
    // path that ends in a separator gives an empty name, refused below.
    const QString name = path.split(QLatin1Char('\\')).last().split(QLatin1Char('/')).last();
    const QString folder = Library::dataLocation() + QStringLiteral("/personalities");
    QFile source(path);
    // "." and ".." would name a folder instead of a file. mkpath comes last, so an unreadable
    // source creates no folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        !source.open(QIODevice::ReadOnly | QIODevice::Text) || !QDir().mkpath(folder)) {
        qCWarning(lcLibrary).noquote() << "Motor personality: no copy of" << path << "kept";
        return;
    }
    // Read completely before the target is truncated; if the path is the kept copy itself, opening
    // the target first would empty it.
    const QByteArray content = source.readAll();
    QFile copy(folder + QLatin1Char('/') + name);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(content) != content.size()) {
        qCWarning(lcLibrary).noquote()
            << "Motor personality: cannot write" << copy.fileName() << ":" << copy.errorString();
        return;
    }
    // Set last, so isGiven(CopyName) stays false after a failed copy.
    m_copyName = name;
}
