// Tracking inputs of an IO device: samples of tags (Pozyx or the position
// tracking input) become the six values of the tag's cells through the
// device's formula expressions.
#include "io/io.h"

#include "platform/logcategories.h"

#include <QDebug>

// Stores one sample in each cell whose filter equals the tag id. The result tells whether a
// formula result changed, not whether the raw sample did.
bool IO::updateTrackingData(const QString &tagId, IOCommon::CellFormat format, int x, int y, int z, int p,
                            int t, int r)
{
    if (m_isClient)
        return false;
    // An empty id would be the filter of every ordinary cell.
    if (tagId.isEmpty() || tagId.size() > MaxTagIdLength) {
        qCWarning(lcIo).noquote() << "@IO" << m_name
                                  << "tracking sample with an empty or overlong tag id ignored";
        return false;
    }
    // Tracking keeps all tags in one datablock, the first. The loop relies on each call shortening
    // the list.
    while (m_datablocks.size() > 1)
        removeDatablock(m_datablocks.constLast()->uuid, false);
    if (m_datablocks.isEmpty() && newDatablock(false).isNull())
        return false;
    const QUuid datablockUuid = m_datablocks.constFirst()->uuid;
    if (m_datablocks.constFirst()->topic != QLatin1String("tags"))
        setDatablockInformation(IOCommon::ColTopic, QStringLiteral("tags"), datablockUuid, false);

    // Gives uuids rather than cell pointers, so the loop below does not depend on the cells
    // staying where they are while formats change and signals go out.
    const auto cellsOfTag = [this, &tagId] {
        QList<QUuid> cells;
        for (const IOCommon::Cell *cell : m_datablocks.constFirst()->cells) {
            if (cell->filter == tagId)
                cells.append(cell->uuid);
        }
        return cells;
    };
    QList<QUuid> cells = cellsOfTag();
    // An unknown tag gets a cell of its own only while discovery is on; otherwise its samples have
    // no effect.
    if (cells.isEmpty() && m_discoverEnabled) {
        auto *cell = new IOCommon::Cell;
        cell->format = IOCommon::Int16;
        cell->name = QStringLiteral("Discovered - ") + tagId;
        cell->filter = tagId;
        addCell(datablockUuid, cell);
        // Searches again, so the loop works with the cells that are really in the datablock after
        // the add.
        cells = cellsOfTag();
    }

    // The order x, y, z, p, t, r is also the index order of the raw and the computed values.
    const TrackingData raw{{x, y, z, p, t, r}};
    bool anyChanged = false;
    for (const QUuid &cell : qAsConst(cells)) {
        const CellValue *value = cellValue(cell);
        if (value && value->format != format)
            setCellInformation(IOCommon::ColFormat, IOCommon::cellFormatToString(format), datablockUuid, cell,
                               false);
        const auto output = m_digitalOutputs.find(cell);
        if (output == m_digitalOutputs.end())
            continue;
        bool rawChanged = false;
        for (size_t i = 0; i < 6; ++i)
            Utils::setIfChanged(int(raw[i]), output->raw[i], rawChanged);
        // An unchanged sample cannot give new results from the same formulas, so evaluation and
        // signals are skipped.
        if (!rawChanged)
            continue;
        if (evaluateCell(cell)) {
            anyChanged = true;
            emit cellTrackingDataUpdate(cell, m_cellValues.value(cell).values);
        }
        // Sent for a new raw sample even if the computed values stayed the same.
        emit cellUpdate(cell);
    }
    return anyChanged;
}

// Evaluates all six formulas but stores just the one at index, 0 to 5. Returns true only if that
// stored value changed.
bool IO::evaluateExpression(const QUuid &cell, int index)
{
    const auto output = m_digitalOutputs.constFind(cell);
    const auto value = m_cellValues.find(cell);
    if (index < 0 || index > 5 || output == m_digitalOutputs.constEnd() || value == m_cellValues.end())
        return false;
    bool changed = false;
    Utils::setIfChanged(int(m_formulas.evaluate(output->raw)[size_t(index)]), value->values[size_t(index)],
                        changed);
    return changed;
}

// Recomputes all six values from the last raw sample. They are compared after conversion to int,
// so a difference lost there is no change.
bool IO::evaluateCell(const QUuid &cell)
{
    const auto output = m_digitalOutputs.constFind(cell);
    const auto value = m_cellValues.find(cell);
    if (output == m_digitalOutputs.constEnd() || value == m_cellValues.end())
        return false;
    const TrackingData values = m_formulas.evaluate(output->raw);
    bool changed = false;
    for (size_t i = 0; i < 6; ++i)
        Utils::setIfChanged(int(values[i]), value->values[i], changed);
    return changed;
}

// Applies the current formulas to the samples already stored, without waiting for new ones.
void IO::reevaluateExpressions()
{
    bool anyChanged = false;
    // The uuids are collected before any signal goes out, so a slot that changes the datablocks
    // cannot disturb the second loop.
    QList<QUuid> cells;
    for (const IOCommon::Datablock *datablock : qAsConst(m_datablocks)) {
        for (const IOCommon::Cell *cell : datablock->cells)
            cells.append(cell->uuid);
    }
    for (const QUuid &cell : qAsConst(cells)) {
        if (!evaluateCell(cell))
            continue;
        anyChanged = true;
        emit cellTrackingDataUpdate(cell, m_cellValues.value(cell).values);
        emit cellUpdate(cell);
    }
    if (anyChanged)
        emit statusUpdate(this);
}
