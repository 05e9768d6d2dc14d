#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUuid>

// The template of one link inside an object library entry: its link type
// (Link::LinkType 0 to 7) and seven geometry values (mm): 0 to 2 the anchor
// x, y, z in the parent, 3 to 5 the end point x, y, z in the child, 6 the
// offset. A template has its own uuid and no device.
//
// Thread: the library's thread (the GUI thread); no locks.
class LinkLib final : public QObject
{
    Q_OBJECT
public:
    static constexpr int SettingCount = 7;

    // uuidText: Utils::uuidToText form; empty (or no uuid) gives a new one.
    explicit LinkLib(QObject *parent, const QString &uuidText = QString());
    ~LinkLib() override;

    // "wire-link", "direct-x", "direct-y", "direct-z", "direct-pitch",
    // "direct-tilt", "direct-rotate", "direct-circuit" for 0 to 7; any other
    // value gives "wire-link".
    static QString linkTypeKey(int type);
    // {"link_uuid" (left out with withoutUuid), "parentLocationX" ...
    // "offset", "directMotion" (the type key)}; {} for null.
    static QJsonObject toJson(const LinkLib *linkLib, bool withoutUuid);

    QUuid uuid() const { return m_uuid; }
    int linkType() const { return m_linkType; }
    // A type outside 0 to 7 is stored as 0 (wire link).
    void setLinkType(int type);
    // The value of 0 to 6; 0 for any other index.
    double getSetting(int index) const;
    // Refused (false) for an index outside 0 to 6 or a value that is not
    // finite.
    bool setSetting(int index, double value);

private:
    QUuid m_uuid;
    int m_linkType = 0;
    double m_values[SettingCount] = {};
};
