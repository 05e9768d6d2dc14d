#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

// Names and enabled flags of the 32 bits of a displayed value; index i is
// bit i.
//
// Thread: GUI thread only.
class DbvBitfields
{
public:
    static constexpr int BitCount = 32;

    // Every bit enabled and named "#Bit 00" to "#Bit 31".
    DbvBitfields();

    const QList<bool> &enabledFlags() const { return m_enabled; }
    const QStringList &names() const { return m_names; }
    // Bits 0 to 31 store and mark modified (also when unchanged); other
    // bits are ignored.
    void setBitEnabled(int bit, bool enabled);
    void setBitName(int bit, const QString &name);

    // [{"logic": enabled, "description": name}] for bits 0 to 31. Bits
    // as a new bit field has them give one array made once and shared.
    QJsonArray mappingJson() const;

    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

private:
    QList<bool> m_enabled;
    QStringList m_names;
    bool m_modified = false;
};
