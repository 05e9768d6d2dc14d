#pragma once

#include <QString>

// Style sheets of the indicator and button tiles.
class TileStyle final
{
public:
    // Set once on the whole tile.
    static QString tile() { return QStringLiteral("QLabel#name{ font-size: 18px;}"); }
    // The state label of an active and of an inactive object.
    static QString active()
    {
        return QStringLiteral(
            "QLabel{background-color:rgba(42,130,218,127); border:1px solid rgba(25,25,25,127);}");
    }
    static QString inactive()
    {
        return QStringLiteral("QLabel{background-color:none; border:1px solid rgba(25,25,25,127);}");
    }
};
