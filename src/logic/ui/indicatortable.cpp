/*
 * Lists a container's indicators, one row each, with the uuid as the link between row and object.
 * Signals carrying an indicator are turned into a row through rowOf, and user actions turn rows
 * back into indicators through the container. Edits go to the container, whose added and removed
 * signals then change the rows. m_remembered holds the last indicator opened and is where stepping
 * starts.
 */
#include "logic/ui/indicatortable.h"

#include "logic/indicator.h"
#include "logic/paneldisplay.h"

IndicatorTable::IndicatorTable(QWidget *parent)
    : SetupTable({{tr("Name"), 240}, {tr("Status"), 150}, {tr("Description"), 600}}, parent)
{
    setObjectName(QStringLiteral("indicatorTable"));
}

IndicatorTable::~IndicatorTable() = default;

void IndicatorTable::setPanelDisplay(PanelDisplay *container)
{
    // Stops the old container from adding or removing rows here. Its indicators stay connected,
    // but their updates find no row and are dropped.
    if (m_container)
        disconnect(m_container, nullptr, this, nullptr);
    m_container = container;
    removeAllRows();
    if (!m_container)
        return;
    for (Indicator *indicator : m_container->getIndicators())
        indicatorAdded(indicator);
    connect(m_container, &PanelDisplay::indicatorAdded, this, &IndicatorTable::indicatorAdded);
    connect(m_container, &PanelDisplay::indicatorRemoved, this, &IndicatorTable::indicatorRemoved);
}

void IndicatorTable::indicatorAdded(Indicator *indicator)
{
    // A uuid that already has a row is skipped, so a repeated announcement does not add a second
    // one.
    if (!indicator || rowOf(indicator->getUuid()) >= 0)
        return;
    appendObjectRow(indicator->getUuid());
    setIndicatorInformation(indicator);
    // An indicator listed again after its row was removed may still be connected; the unique flag
    // keeps each update to one call.
    connect(indicator, &Indicator::settingsChanged, this, &IndicatorTable::setIndicatorInformation,
            Qt::UniqueConnection);
    connect(indicator, &Indicator::statusUpdate, this, &IndicatorTable::setStatusInformation,
            Qt::UniqueConnection);
}

void IndicatorTable::indicatorRemoved(QUuid uuid)
{
    removeObjectRow(uuid);
}

void IndicatorTable::setIndicatorInformation(Indicator *indicator)
{
    const int row = indicator ? rowOf(indicator->getUuid()) : -1;
    if (row < 0)
        return;
    setCellText(row, NameColumn, indicator->getNameText());
    setCellText(row, 2, indicator->getDescription());
    setStatusInformation(indicator);
}

void IndicatorTable::setStatusInformation(Indicator *indicator)
{
    writeSwitchStatus(indicator);
}

void IndicatorTable::openIndicator(Indicator *indicator)
{
    if (!indicator)
        return;
    // Stored before the signal, so a slot that steps on at once starts from this indicator.
    m_remembered = indicator->getUuid();
    emit openUuid(m_remembered);
}

void IndicatorTable::verticalIndicatorHeaderDoubleClicked(int row)
{
    if (row < 0 || !m_container)
        return;
    openIndicator(m_container->getIndicator(uuidOfRow(row)));
}

void IndicatorTable::step(int offset)
{
    if (!m_container)
        return;
    // A null uuid means there is nothing to step to, and m_remembered then stays unchanged.
    const QUuid next = steppedObjectUuid(m_container->getIndicators(), m_remembered, offset);
    if (!next.isNull())
        openIndicator(m_container->getIndicator(next));
}

void IndicatorTable::nextIndicator()
{
    step(1);
}

void IndicatorTable::previousIndicator()
{
    step(-1);
}

void IndicatorTable::addIndicator()
{
    if (m_container)
        m_container->newIndicator(true);
}

// Without a container the list is empty, which is why the copy and remove loops can use
// m_container unchecked.
QList<Indicator *> IndicatorTable::selectedObjects() const
{
    if (!m_container)
        return {};
    return selectedOf<Indicator>([this](const QUuid &uuid) { return m_container->getIndicator(uuid); });
}

void IndicatorTable::copySelected()
{
    for (Indicator *indicator : selectedObjects())
        m_container->copyIndicator(indicator, true);
}

void IndicatorTable::removeSelected()
{
    // The selection is collected into a list before the first removal, so rows vanishing during
    // the loop do not affect which indicators are visited.
    for (Indicator *indicator : selectedObjects())
        m_container->removeIndicator(indicator, true);
}
