#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

// The template of one link inside an object library entry: its link type
// (Link::LinkType 0 to 7) and seven geometry values (mm) in the numbering
// of a construct's link parameters: 0 to 2 the anchor x, y, z in the
// parent, 3 to 5 the end point x, y, z in the child, 6 the offset. A
// template has its own uuid and no device.
//
// Thread: the library's thread (the GUI thread); no locks.
class LinkLib final : public QObject
{
    Q_OBJECT
public:
    static constexpr int SettingCount = 7;
    static constexpr int LinkTypeCount = 8;

    // uuidText: Utils::uuidToText form; empty (or no uuid) gives a new one.
    explicit LinkLib(QObject *parent, const QString &uuidText = QString());
    ~LinkLib() override;

    // "wire-link", "direct-x", "direct-y", "direct-z", "direct-pitch",
    // "direct-tilt", "direct-rotate", "direct-circuit" for 0 to 7; any other
    // value gives "wire-link".
    static QString linkTypeKey(int type);
    // Exact, case-sensitive; any other text gives 0 (wire link).
    static int linkTypeFromKey(const QString &key);
    // "Wire Link", "Direct from X" ... "Direct from Circuit" for 0 to 7.
    static QString linkTypeLabel(int type);
    // A type combo box's index: 1 to 7 give that type, anything else 0.
    static int linkTypeFromIndex(int index);
    static LinkLib *findByUuid(const QUuid &uuid, const QList<LinkLib *> &links);
    // {"link_uuid" (left out with withoutUuid), "parentLocationX" ...
    // "offset", "directMotion" (the type key)}; {} for null.
    static QJsonObject toJson(const LinkLib *linkLib, bool withoutUuid);
    QJsonObject toJson(bool withoutUuid) const { return toJson(this, withoutUuid); }
    // All or nothing: taken only when "link_uuid" and "directMotion" are
    // strings and the seven value keys are finite numbers (else false,
    // nothing changed or emitted). Each differing value is stored with its
    // own settingsChanged; the type is set (setLinkType) in every case. The
    // template keeps its own uuid.
    bool fromJson(const QJsonObject &json);
    // The source's seven values (each differing one with its own
    // settingsChanged), then its type (setLinkType); the uuid stays.
    LinkLib *copyFrom(const LinkLib *source);

    QUuid uuid() const { return m_uuid; }
    int linkType() const { return m_linkType; }
    // A type outside 0 to 7 is stored as 0 (wire link). Emits
    // settingsChanged also when the type was already that value.
    void setLinkType(int type);
    // The value of 0 to 6; 0 for any other index.
    double getSetting(int index) const;
    // Stores a differing value (exact comparison) and emits
    // settingsChanged. Refused (false, nothing emitted) for an index outside
    // 0 to 6 or a value that is not finite; an equal value gives true and
    // emits nothing.
    bool setSetting(int index, double value);

signals:
    void settingsChanged(LinkLib *linkLib);

private:
    QUuid m_uuid;
    int m_linkType = 0;
    double m_values[SettingCount] = {};
};
