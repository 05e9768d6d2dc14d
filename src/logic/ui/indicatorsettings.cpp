/*
 * Shows one indicator's settings and passes each user edit to it as a setter call. Data flows in a
 * circle: an edit goes out through the setter, and the fields are rewritten by refreshValues when
 * the indicator reports settingsChanged. m_refreshing marks the time when the code itself changes
 * the interval box, so that such a change is not taken for an edit. setIndicator has to bind an
 * indicator first; until then the edit slots do nothing.
 */
#include "logic/ui/indicatorsettings.h"

#include "logic/indicator.h"
#include "ui_indicatorsettings.h"

namespace {
// One row of the interval box: text is the entry's label, ms is stored as its item data and is
// what lookups and edits use.
struct IndicatorSettingsInterval
{
    const char *text;
    int ms;
};
const IndicatorSettingsInterval IndicatorSettingsIntervals[] = {
    {"100ms", 100},          {"250ms", 250},        {"500ms", 500},        {"second", 1000},
    {"2.5 seconds", 2500},   {"5 seconds", 5000},   {"10 seconds", 10000}, {"30 seconds", 30000},
    {"minute", 60000},       {"2 minutes", 120000}, {"5 minutes", 300000}, {"10 minutes", 600000},
    {"30 minutes", 1800000}, {"hour", 3600000}};
// Also the index of the first entry past the fixed ones, which is where selectInterval puts an
// interval that is not offered.
constexpr int IndicatorSettingsIntervalCount =
    int(sizeof(IndicatorSettingsIntervals) / sizeof(IndicatorSettingsIntervals[0]));
} // namespace

IndicatorSettings::IndicatorSettings(QWidget *parent) : QWidget(parent), ui(new Ui::IndicatorSettings)
{
    ui->setupUi(this);
    // Adding the first item to an empty combo box selects it and emits currentTextChanged, which
    // the flag keeps from being treated as an edit.
    m_refreshing = true;
    for (const IndicatorSettingsInterval &interval : IndicatorSettingsIntervals)
        ui->loggingIntervalComboBox->addItem(QString::fromLatin1(interval.text), interval.ms);
    m_refreshing = false;
}

IndicatorSettings::~IndicatorSettings()
{
    delete ui;
}

// 1000 gives "second", while 1500 matches no row and gives "1500ms".
QString IndicatorSettings::intervalText(int ms)
{
    for (const IndicatorSettingsInterval &interval : IndicatorSettingsIntervals) {
        if (interval.ms == ms)
            return QString::fromLatin1(interval.text);
    }
    return QString::number(ms) + QStringLiteral("ms");
}

void IndicatorSettings::setIndicator(Indicator *indicator)
{
    if (!indicator)
        return;
    // Without this the previous indicator would keep writing its live values into the label and
    // could close the window when it is destroyed. A null argument returns earlier and leaves the
    // present binding as it is.
    for (const QMetaObject::Connection &connection : qAsConst(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_indicator = indicator;
    setWindowTitle(QStringLiteral("Modify indicator ") + indicator->getNameText());
    m_connections << connect(indicator, &Indicator::settingsChanged, this, &IndicatorSettings::refreshValues);
    m_connections << connect(indicator, &QObject::destroyed, this, &IndicatorSettings::objectGone);
    m_connections << connect(indicator, &Indicator::newValue, this, &IndicatorSettings::inputData);
    ui->widget->setInput(indicator->getInput());
    refreshValues();
    show();
    raise();
}

void IndicatorSettings::refreshValues()
{
    if (!m_indicator)
        return;
    // Guards the interval box, whose signal also fires on changes made by code. The other fields
    // need no guard: setText does not emit editingFinished, and setChecked does not emit clicked.
    m_refreshing = true;
    ui->indicatorValue->setText(QLatin1Char('*') + QString::number(m_indicator->getInputValue()) +
                                QLatin1Char('*'));
    ui->indicatorName->setText(m_indicator->getNameText());
    ui->indicatorDisplayName->setText(m_indicator->getDisplayNameText());
    ui->indicatorUnits->setText(m_indicator->getUnitText());
    ui->enableName->setChecked(m_indicator->getEnableName());
    ui->enableDisplayName->setChecked(m_indicator->getEnableDisplayName());
    ui->enableUnits->setChecked(m_indicator->getEnableUnit());
    ui->enableRemoteLogs->setChecked(m_indicator->getEnableRemoteLogging());
    ui->enableCustomCloudLogs->setChecked(m_indicator->getEnableCustomCloudLogging());
    selectInterval(m_indicator->getLoggingInterval());
    m_refreshing = false;
}

// Call it with m_refreshing set, since removing or selecting an entry can emit currentTextChanged.
// For 1500 the box gets a fifteenth entry, "1500ms", at index 14; a following call with 5000
// removes that entry and selects index 5.
void IndicatorSettings::selectInterval(int ms)
{
    QComboBox *box = ui->loggingIntervalComboBox;
    while (box->count() > IndicatorSettingsIntervalCount)
        box->removeItem(box->count() - 1);
    int index = box->findData(ms);
    if (index < 0) {
        box->addItem(intervalText(ms), ms);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

void IndicatorSettings::inputData(int data)
{
    ui->indicatorValue->setText(QString::number(data));
}

// The window does not look for the neighbour itself: it emits its own indicator's uuid with an
// offset of -1, or 1 for the next one.
void IndicatorSettings::on_pushButtonPrevious_clicked()
{
    if (m_indicator)
        emit openSibling(m_indicator->getUuid(), -1);
}

void IndicatorSettings::on_pushButtonNext_clicked()
{
    if (m_indicator)
        emit openSibling(m_indicator->getUuid(), 1);
}

// editingFinished comes on Return or on loss of focus, and the text is sent without comparing it
// with the stored name.
void IndicatorSettings::on_indicatorName_editingFinished()
{
    if (m_indicator)
        m_indicator->setName(ui->indicatorName->text(), true);
}

void IndicatorSettings::on_indicatorDisplayName_editingFinished()
{
    if (m_indicator)
        m_indicator->setDisplayName(ui->indicatorDisplayName->text(), true);
}

void IndicatorSettings::on_indicatorUnits_editingFinished()
{
    if (m_indicator)
        m_indicator->setUnit(ui->indicatorUnits->text(), true);
}

// clicked arrives after the box has flipped, so isChecked already gives the state the user chose.
void IndicatorSettings::on_enableName_clicked()
{
    if (m_indicator)
        m_indicator->setEnableName(ui->enableName->isChecked(), true);
}

void IndicatorSettings::on_enableDisplayName_clicked()
{
    if (m_indicator)
        m_indicator->setEnableDisplayName(ui->enableDisplayName->isChecked(), true);
}

void IndicatorSettings::on_enableUnits_clicked()
{
    if (m_indicator)
        m_indicator->setEnableUnit(ui->enableUnits->isChecked(), true);
}

void IndicatorSettings::on_enableRemoteLogs_clicked()
{
    if (m_indicator)
        m_indicator->setEnableRemoteLogging(ui->enableRemoteLogs->isChecked(), true);
}

void IndicatorSettings::on_enableCustomCloudLogs_clicked()
{
    if (m_indicator)
        m_indicator->setEnableCustomCloudLogging(ui->enableCustomCloudLogs->isChecked(), true);
}

void IndicatorSettings::on_loggingIntervalComboBox_currentTextChanged(const QString &)
{
    if (m_refreshing || !m_indicator)
        return;
    const int index = ui->loggingIntervalComboBox->currentIndex();
    if (index < 0)
        return;
    // The interval is read from the item data, not parsed from the label. The comparison keeps the
    // interval already in force from being sent again.
    const int ms = ui->loggingIntervalComboBox->itemData(index).toInt();
    if (ms != m_indicator->getLoggingInterval())
        m_indicator->setLoggingInterval(ms, true);
}

// Runs from the indicator's destroyed signal, when Qt is dropping its connections anyway, so only
// the stored handles are cleared. The embedded editor is unbound before the signal and the close.
void IndicatorSettings::objectGone()
{
    m_connections.clear();
    ui->widget->setInput(nullptr);
    emit objectDestroyed();
    close();
}
