/*
 * Mirrors one indicator as a name label and a coloured status field. Both indicator signals end in
 * refreshValues, which reads the current values and touches a widget only where they differ from
 * what is shown.
 */
#include "logic/ui/indicatortile.h"

#include "logic/indicator.h"
#include "logic/ui/tilestyle.h"
#include "ui_indicatortile.h"

#include <QKeyEvent>
#include <QMouseEvent>

IndicatorTile::IndicatorTile(Indicator *indicator, int themeFlag, QWidget *parent)
    : QWidget(parent), ui(new Ui::IndicatorTile), m_indicator(indicator), m_themeFlag(themeFlag)
{
    ui->setupUi(this);
    if (indicator) {
        connect(indicator, &Indicator::settingsChanged, this, &IndicatorTile::settingsChanged);
        connect(indicator, &Indicator::statusUpdate, this, &IndicatorTile::refreshValues);
    }
    setStyleSheet(TileStyle::tile());
    refreshValues();
}

IndicatorTile::~IndicatorTile()
{
    delete ui;
}

QString IndicatorTile::nameText() const
{
    return ui->name->text();
}

void IndicatorTile::settingsChanged()
{
    emit motionChanged();
    refreshValues();
}

void IndicatorTile::refreshValues()
{
    // Once the indicator is destroyed the QPointer is null, and the tile keeps its last name and
    // colour.
    if (!m_indicator)
        return;
    const QString name = m_indicator->getDisplayNameText();
    if (ui->name->text() != name)
        ui->name->setText(name);
    // The initial -1 differs from both 0 and 1, so the first refresh applies a style even to an
    // inactive indicator.
    const int active = m_indicator->isActive() ? 1 : 0;
    if (active != m_shownActive) {
        m_shownActive = active;
        ui->status->setStyleSheet(active ? TileStyle::active() : TileStyle::inactive());
        ++m_restyles;
    }
}

void IndicatorTile::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps Qt from offering it to the parent widgets.
    event->accept();
}

void IndicatorTile::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

void IndicatorTile::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}
