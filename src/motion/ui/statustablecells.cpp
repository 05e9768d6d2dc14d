/*
 * Builds the rows, texts and colours of the status tables from static functions. appendRow stores
 * the uuids in the row header, headerKey reads them back as bytes, and key makes the same bytes
 * straight from uuids, so a row can be matched to its object. The two key functions must therefore
 * change together. The others turn figures, device data and status levels into what a cell shows.
 */
#include "statustablecells.h"

#include "core/utils.h"
#include "motion/construct.h"
#include "motion/device.h"
#include "motion/items.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <cmath>
#include <limits>

// Outside any namespace, as the resource's function is global.
static void initStatusTablesResource()
{
    Q_INIT_RESOURCE(statustables);
}

QIcon StatusTableCells::rowIcon()
{
    // The static initialiser runs on the first call only, so the resource is registered before its
    // icon path is used.
    static const bool registered = [] {
        initStatusTablesResource();
        return true;
    }();
    Q_UNUSED(registered)
    return QIcon(QStringLiteral(":/images/settings.png"));
}

void StatusTableCells::setColumns(QTableWidget *table, const Column *columns, int count)
{
    // The columns must exist before labels and widths can be applied to them.
    table->setColumnCount(count);
    QStringList headers;
    for (int c = 0; c < count; ++c)
        headers << QString::fromLatin1(columns[c].header);
    table->setHorizontalHeaderLabels(headers);
    for (int c = 0; c < count; ++c)
        table->setColumnWidth(c, columns[c].width);
}

int StatusTableCells::appendRow(QTableWidget *table, const QIcon &icon, const QUuid &uuid,
                                const QUuid &linkUuid, const Column *columns, int count)
{
    const int row = table->rowCount();
    table->insertRow(row);
    auto *header = new QTableWidgetItem;
    header->setData(Qt::DecorationRole, icon);
    header->setData(UuidRole, uuid.toRfc4122());
    // The role stays unset without a link, which is how headerKey tells an object row from a link
    // row.
    if (!linkUuid.isNull())
        header->setData(LinkUuidRole, linkUuid.toRfc4122());
    table->setVerticalHeaderItem(row, header);
    for (int c = 0; c < count; ++c) {
        auto *item = new QTableWidgetItem;
        // The flags start from enabled alone, which leaves out the editable flag a new item has by
        // default.
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        if (columns[c].selectable)
            flags |= Qt::ItemIsSelectable;
        item->setFlags(flags);
        item->setData(Qt::TextAlignmentRole, columns[c].alignment);
        table->setItem(row, c, item);
    }
    return row;
}

QUuid StatusTableCells::uuidOf(const QVariant &value)
{
    const QByteArray bytes = value.toByteArray();
    if (bytes.size() != 16)
        return QUuid();
    return QUuid::fromRfc4122(bytes);
}

QByteArray StatusTableCells::headerKey(const QTableWidgetItem *header)
{
    if (!header)
        return QByteArray();
    // Passing through uuidOf turns malformed data into a null uuid, so a key is 16 bytes, or 32
    // with a link.
    QByteArray key = uuidOf(header->data(UuidRole)).toRfc4122();
    const QVariant link = header->data(LinkUuidRole);
    if (link.isValid())
        key += uuidOf(link).toRfc4122();
    return key;
}

QByteArray StatusTableCells::key(const QUuid &uuid, const QUuid &linkUuid)
{
    QByteArray key = uuid.toRfc4122();
    if (!linkUuid.isNull())
        key += linkUuid.toRfc4122();
    return key;
}

QString StatusTableCells::axisText(bool active, double position, double offset, double speed)
{
    if (!active)
        return QLatin1Char('/') + QString::number(position, 'f', 0) + QLatin1Char('/');
    // Position 1500 with offset 200 and speed 50 gives "1300* (50)"; the star marks that the
    // offset was subtracted.
    if (offset != 0)
        return QString::number(position - offset, 'f', 0) + QStringLiteral("* (") +
               QString::number(speed, 'f', 0) + QLatin1Char(')');
    return QString::number(position, 'f', 0) + QStringLiteral(" (") + QString::number(speed, 'f', 0) +
           QLatin1Char(')');
}

QString StatusTableCells::versionText(double version)
{
    if (version == 0)
        return QStringLiteral(" -- ");
    // Versions come from the drive: only what an int holds is written.
    if (!std::isfinite(version) || std::fabs(version) > 2.0e9)
        return QStringLiteral(" -- ");
    // The limit of 2.0e9 above lies below the largest 32-bit int, so this cast cannot overflow.
    const int whole = int(version);
    if (version >= 100000) {
        // For 203045, a is 2, b is 3045 / 1000 = 3 and c is 45, giving "2.03 (045) ".
        const int a = whole / 100000;
        const int b = int(version - a * 100000.0) / 1000;
        const int c = int(version - b * 1000.0 - a * 100000.0);
        return QString::number(a) + QLatin1Char('.') + QStringLiteral("%1").arg(b, 2, 10, QLatin1Char('0')) +
               QStringLiteral(" (") + QStringLiteral("%1").arg(c, 3, 10, QLatin1Char('0')) +
               QStringLiteral(") ");
    }
    // For 2345, a is 2, b is 345 / 100 = 3 and c is 45, giving "2.3.45 ".
    const int a = whole / 1000;
    const int b = int(version - a * 1000.0) / 100;
    const int c = int(version - b * 100.0 - a * 1000.0);
    return QString::number(a) + QLatin1Char('.') + QString::number(b) + QLatin1Char('.') +
           QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0')) + QLatin1Char(' ');
}

qlonglong StatusTableCells::rounded(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double r = std::round(value);
    // The bound lies a little under the 64-bit maximum of about 9.22e18, so the final cast stays
    // in range; values from 9.0e18 up become the maximum.
    if (r >= 9.0e18)
        return std::numeric_limits<qlonglong>::max();
    if (r <= -9.0e18)
        return std::numeric_limits<qlonglong>::min();
    return qlonglong(r);
}

QString StatusTableCells::groupNumber(double value)
{
    // Larger figures switch to an exponent: 1234567 becomes "1.23457e+06".
    return QString::number(value, 'g', 6);
}

QString StatusTableCells::driverName(const Items *items, const Device *device)
{
    const QUuid driver = device ? device->driverUuid() : QUuid();
    if (driver.isNull() || !items)
        return QString();
    const Construct *construct = items->findConstruct(driver);
    return construct ? construct->getSetting(0).toString() : QString();
}

QString StatusTableCells::deviceStatusText(const Items *items, const Device *device)
{
    // The device must not be null here, although driverName accepts null; items may be null and
    // then adds no driver.
    const QString text = device->info();
    const QString driver = driverName(items, device);
    if (driver.isEmpty())
        return text;
    return text + QStringLiteral(" - Controlled by ") + driver;
}

QColor StatusTableCells::scaleColour(double percent, double threshold)
{
    double a = std::fabs(percent);
    if (std::isnan(a))
        a = 0;
    else if (std::isinf(a))
        a = 1;
    // Bounding comes before the cast, since converting a double outside the int range is
    // undefined.
    const auto clamp = [](double v) { return int(qBound(0.0, v, 255.0)); };
    int green = 255;
    // Green falls from 255 at the threshold to 0 at 1. With threshold 0.5 and a fraction of 0.75
    // it is 255 - 127 = 128, blue is 0 and alpha is 107. A threshold of 1 or more would make the
    // divisor zero or negative, so it gives 0 directly.
    if (!(a < threshold))
        green = threshold >= 1 ? 0 : clamp(255 - std::trunc((a - threshold) * 255 / (1 - threshold)));
    const int blue = threshold > 0 ? clamp(255 - std::trunc(std::min(threshold, a) / threshold * 255)) : 0;
    // The cube keeps low fractions faint: 0.5 gives an alpha of only 31.
    const int alpha = clamp(std::trunc(a * a * a * 255));
    return QColor(255, green, blue, alpha);
}

void StatusTableCells::setStatusColours(QTableWidgetItem *item, int level, bool darkTheme)
{
    // The colours are stored in the item, so a change of level or theme needs another call.
    item->setData(Qt::BackgroundRole, Utils::statusColour(level, darkTheme ? 1 : 0));
    item->setData(Qt::ForegroundRole, Utils::statusTextColour(level, darkTheme ? 1 : 0));
}
