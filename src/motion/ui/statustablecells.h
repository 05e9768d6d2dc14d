#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QString>
#include <QUuid>
#include <Qt>

class Device;
class Items;
class QTableWidget;
class QTableWidgetItem;
class QVariant;

// What the status tables share about their cells and rows: the row header
// that names a row's object, the cells of a column list, the cell texts
// and the warning colours.
//
// Thread: GUI thread only (widget items).
class StatusTableCells
{
public:
    // Text alignments of the column lists (text-alignment role values).
    static constexpr int Left = Qt::AlignLeft | Qt::AlignVCenter;      // 129
    static constexpr int Centre = Qt::AlignHCenter | Qt::AlignVCenter; // 132
    static constexpr int Right = Qt::AlignRight | Qt::AlignVCenter;    // 130

    // Roles of the row header: the object's uuid (link rows: the uuid of
    // the link's construct) and, on link rows, the link's uuid, each as the
    // 16 bytes of QUuid::toRfc4122.
    static constexpr int UuidRole = Qt::UserRole;         // 256
    static constexpr int LinkUuidRole = Qt::UserRole + 1; // 257

    struct Column
    {
        const char *header;
        int width;
        int alignment;
        bool selectable;
    };

    // The row icon (":/images/settings.png"); registers the resource.
    static QIcon rowIcon();

    // Sets the headers and default widths of a column list.
    static void setColumns(QTableWidget *table, const Column *columns, int count);
    // Appends a row: header item (icon, uuid, optional link uuid) and one
    // item per column, never editable, selectable and aligned as listed.
    static int appendRow(QTableWidget *table, const QIcon &icon, const QUuid &uuid, const QUuid &linkUuid,
                         const Column *columns, int count);

    // The uuid a variant of a header role holds (a byte array, or any type
    // that converts to one); null for anything that is not 16 bytes.
    static QUuid uuidOf(const QVariant &value);
    // The row key of a header item: the user-role bytes, followed by the
    // link-role bytes when present. Empty for a null item.
    static QByteArray headerKey(const QTableWidgetItem *header);
    static QByteArray key(const QUuid &uuid, const QUuid &linkUuid = QUuid());

    // Axis cell: "P-O* (S)" with an offset, "P (S)" without, "/P/" when the
    // axis is inactive; whole numbers.
    static QString axisText(bool active, double position, double offset, double speed);
    // Drive firmware version: " -- " for 0, "a.bb (ccc) " from 100000 on,
    // "a.b.cc " below.
    static QString versionText(double version);
    // Nearest whole number, halves away from zero; 0 for a value that is not
    // finite, clamped to the range of a 64-bit integer.
    static qlonglong rounded(double value);
    // Group figures: 'g' format, 6 significant digits.
    static QString groupNumber(double value);
    // The device's status text, followed by " - Controlled by <name>" when
    // a construct of the items drives it. A driver that names no construct
    // (another kind of driver, or a removed construct) leaves the text alone.
    static QString deviceStatusText(const Items *items, const Device *device);
    // The name of the construct of the items that drives the device; empty
    // when none does (or the driver names no construct).
    static QString driverName(const Items *items, const Device *device);
    // Warning colour of a fraction of its limit: transparent white at 0,
    // yellow at the threshold, opaque red at 1 and beyond; the sign is
    // ignored. A ratio that is not finite (a limit of 0): opaque red when
    // infinite, the colour of 0 when not a number (0 / 0).
    static QColor scaleColour(double percent, double threshold);
    // Background and foreground of a status cell.
    static void setStatusColours(QTableWidgetItem *item, int level, bool darkTheme);
};
