#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace KX {

// Meta information of a log-name pattern: its display name, description
// and what each placeholder ("%1", "%2", "%3") of the pattern stands for.
// `path` is the pattern and the key of the entry in the store's catalogue;
// a group's own entry is registered under its path followed by "/".
struct MetaInfo
{
    // One placeholder of the pattern.
    struct ParamInfo
    {
        qint32 index = 0; // 0 for "%1", 1 for "%2", 2 for "%3"
        QString name;     // what the placeholder stands for ("Wagon ID")
        QString extra1;   // its description, may be empty
        QString extra2;   // its identifier, may be empty ("wagonID")

        bool operator==(const ParamInfo &other) const
        {
            return index == other.index && name == other.name && extra1 == other.extra1 &&
                   extra2 == other.extra2;
        }
        bool operator!=(const ParamInfo &other) const { return !(*this == other); }
    };

    QString path;
    QString name;
    QString description;
    QList<ParamInfo> params; // one per placeholder, in the order given

    bool operator==(const MetaInfo &other) const
    {
        return path == other.path && name == other.name && description == other.description &&
               params == other.params;
    }
    bool operator!=(const MetaInfo &other) const { return !(*this == other); }
};

} // namespace KX
