#pragma once

#include <QObject>
#include <QString>

class QXmlStreamReader;

// Reads a motor personality file: an XML document whose root element
// "MotorModel" carries the attributes "ManufacturerId" and "ProductId", a
// "Name", nine numbers of its own and, under "VariableSpeedControl", twelve
// speed-control numbers. Every other element, at either level, is skipped
// with its content; a number element counts only at its own level. Of two
// elements of one name the later wins. A number element whose text is no
// number (C locale, blanks around it allowed; the empty text included) or
// not finite counts as not given, with one diagnostic line; so does an id
// attribute that is no integer.
//
// parse() also copies the file into the "personalities" folder of the data
// location under the last part of the path (split at backslashes, then at
// "/"), replacing an earlier copy; nothing reads the copies, the library
// removes the folder at its next start.
//
// One parser per import. Thread: the caller's (the GUI thread).
class PersonalityParser final : public QObject
{
    Q_OBJECT
public:
    // Value indexes. 0 to 8 under "MotorModel", 9 to 20 under
    // "VariableSpeedControl".
    enum Index {
        EncoderScaling = 0,
        LoadcellScaling = 1,
        LoadcellTare = 2,
        OverloadLimit = 3,
        UnderloadLimit = 4,
        PreMoveBrakeDelay = 5,
        PostMoveBrakeDelay = 6,
        WindowStatic = 7,
        WindowDynamic = 8,
        DefaultSpeed = 9,
        DefaultAccel = 10,
        DefaultDecel = 11,
        MaxSpeedClamp = 12,
        MaxAccelClamp = 13,
        MaxDecelClamp = 14,
        EstopDecel = 15,
        DeadmanDecel = 16,
        ErrorDecel = 17,
        MinSpeedClamp = 18,
        MinAccelClamp = 19,
        MinDecelClamp = 20,
        CopyName = 21,
        ModelName = 22,
        ManufacturerId = 23,
        ProductId = 24
    };
    // A number holding this value is not given.
    static constexpr double NotGiven = -1234567890.0;

    explicit PersonalityParser(QObject *parent = nullptr);

    // Reads the document and copies the file. False only when the file
    // cannot be opened (nothing read, nothing copied). A root element other
    // than "MotorModel", or a document that breaks off, leaves what was
    // read until then.
    bool parse(const QString &path);

    // Numbers (0 to 20, 23, 24): whether the value differs from NotGiven;
    // texts (21, 22): whether they are not empty; false for other indexes.
    bool isGiven(int index) const;
    // The number of 0 to 20, 23, 24; NotGiven for every other index.
    double value(int index) const;
    QString modelName() const { return m_modelName; }
    // The file name of the copy; empty until it was made.
    QString copyName() const { return m_copyName; }

    // The element name of a number index (0 to 20), or "".
    static QString elementName(int index);

private:
    void readMotorModel(QXmlStreamReader &xml);
    void readVariableSpeedControl(QXmlStreamReader &xml);
    // The text that follows the start tag; then the reader is at the
    // element's end.
    static QString readText(QXmlStreamReader &xml);
    void readNumber(QXmlStreamReader &xml, int index);
    void readId(const QString &text, int index);
    void copyFile(const QString &path);

    static constexpr int NumberCount = 25;
    double m_values[NumberCount];
    QString m_modelName;
    QString m_copyName;
    QString m_path;
};
