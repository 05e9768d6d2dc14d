/*
 * Wires an indicator table to its buttons and passes its requests on. A double-click on a row head
 * goes to the table, which answers with openUuid, and this window emits that again for its owner.
 */
#include "logic/ui/indicatorsetup.h"

#include "logic/paneldisplay.h"
#include "logic/ui/indicatortable.h"
#include "ui_indicatorsetup.h"

#include <QHeaderView>

IndicatorSetup::IndicatorSetup(QWidget *parent) : QWidget(parent), m_ui(new Ui::IndicatorSetup)
{
    m_ui->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("IndicatorSetup"));
    setWindowTitle(tr("Indicators Setup"));
}

IndicatorSetup::~IndicatorSetup()
{
    delete m_ui;
}

IndicatorTable *IndicatorSetup::table() const
{
    return m_ui->indicatorTable;
}

void IndicatorSetup::setPanelDisplay(PanelDisplay *panelDisplay)
{
    m_container = panelDisplay;
    // Qt::UniqueConnection lets the window be bound repeatedly: after two calls, one double-click
    // still emits openUuid once.
    connect(m_ui->indicatorTable->verticalHeader(), &QHeaderView::sectionDoubleClicked, m_ui->indicatorTable,
            &IndicatorTable::verticalIndicatorHeaderDoubleClicked, Qt::UniqueConnection);
    m_ui->indicatorTable->setPanelDisplay(panelDisplay);
    connect(m_ui->indicatorTable, &IndicatorTable::openUuid, this, &IndicatorSetup::receivedOpenUuid,
            Qt::UniqueConnection);
}

void IndicatorSetup::receivedOpenUuid(QUuid uuid)
{
    emit openUuid(uuid);
}

// setupUi connects this slot by its name, so it must keep matching the button's object name in the
// form.
void IndicatorSetup::on_addIndicator_clicked()
{
    m_ui->indicatorTable->addIndicator();
}

void IndicatorSetup::on_copyIndicator_clicked()
{
    m_ui->indicatorTable->copySelected();
}

void IndicatorSetup::on_removeIndicator_clicked()
{
    m_ui->indicatorTable->removeSelected();
}
