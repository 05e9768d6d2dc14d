/*
 * Mirrors a reader into a few labels and passes the user's choices back to it. setReader moves the
 * signal connections to the new reader, and listInputs fills the input box at once or at the next
 * show event. The flag updating keeps changes made by the code itself from going back to the
 * reader as user choices. The time and rate slots both end in updateReaderInfo, which ignores the
 * values they carry and asks the clock.
 */
#include "cues/ui/ltcreaderwidget.h"

#include "cues/ltcreader.h"

#include "ui_ltcreaderwidget.h"

#include <QLocale>
#include <QShowEvent>

LtcReaderWidget::LtcReaderWidget(QWidget *parent) : QWidget(parent), ui(new Ui::LtcReaderWidget)
{
    ui->setupUi(this);
}

LtcReaderWidget::~LtcReaderWidget()
{
    delete ui;
}

void LtcReaderWidget::setReader(LtcReader *newReader)
{
    if (reader) {
        // The clock is a separate sender, so it needs its own disconnect; otherwise the old clock
        // would go on driving the labels.
        disconnect(reader->clock(), nullptr, this, nullptr);
        disconnect(reader, nullptr, this, nullptr);
    }
    reader = newReader;
    inputsListed = false;
    if (!reader)
        return;
    connect(reader->clock(), &CommonClock::timeChanged, this, &LtcReaderWidget::onReaderTimeChanged);
    connect(reader->clock(), &CommonClock::rateChanged, this, &LtcReaderWidget::onReaderRateChanged);
    connect(reader, &LtcReader::timeCodeTypeChanged, this, &LtcReaderWidget::onTCTypeChanged);
    connect(reader, &LtcReader::audioProcessed, this, &LtcReaderWidget::onAudioProcessed);

    updating = true;
    ui->readCheckBox->setChecked(reader->isActive());
    updating = false;
    if (isVisible())
        listInputs();
}

void LtcReaderWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Showing the page again does not probe the devices again; only setReader resets the flag.
    if (reader && !inputsListed)
        listInputs();
}

void LtcReaderWidget::listInputs()
{
    // Clearing and adding items changes the current index, and without the flag that slot would
    // set the reader's input name from a row the user never chose.
    updating = true;
    // A second binding must not list the inputs twice.
    ui->comboBoxInput->clear();
    ui->comboBoxInput->addItems(LtcAudioInput::inputDeviceNames());
    const int index =
        ui->comboBoxInput->findText(reader->inputName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ui->comboBoxInput->setCurrentIndex(index);
    updating = false;
    inputsListed = true;
}

void LtcReaderWidget::on_readCheckBox_clicked(bool checked)
{
    if (updating || !reader)
        return;
    reader->setActive(checked);
}

void LtcReaderWidget::on_comboBoxInput_currentIndexChanged(const QString &text)
{
    if (updating || !reader)
        return;
    reader->setInputName(text);
}

void LtcReaderWidget::onReaderTimeChanged(CommonTime time)
{
    Q_UNUSED(time)
    updateReaderInfo();
}

void LtcReaderWidget::onReaderRateChanged(CommonRate rate)
{
    Q_UNUSED(rate)
    updateReaderInfo();
}

void LtcReaderWidget::updateReaderInfo()
{
    if (!reader)
        return;
    const CommonTime t = reader->clock()->time();
    const CommonTimeCodeType type = reader->timeCodeType();
    const CommonRate r = reader->clock()->rate();
    const qint64 delta = t - lastTime;
    // The label is rewritten only when the step or the rate changes: times 1000, 1040, 1080 at one
    // rate give steps 40 and 40, and the second leaves the text alone.
    if (delta != lastDelta || !(r == lastRate)) {
        lastDelta = delta;
        ui->readInfoLabel->setText(QStringLiteral("%1 / %2 x%3")
                                       .arg(delta)
                                       .arg(ticksToText(t, type))
                                       .arg(QString::number(r, 'g', QLocale::FloatingPointShortest)));
    }
    lastTime = t;
    lastRate = r;
    ui->readerTimeCodeLabel->setText(ticksToText(t, type));
}

void LtcReaderWidget::onAudioProcessed(int minLevel, int maxLevel)
{
    ui->minMaxLevelLabel->setText(QStringLiteral("%1 / %2").arg(minLevel).arg(maxLevel));
}

void LtcReaderWidget::onTCTypeChanged(CommonTimeCodeType tcType)
{
    // Six significant digits: a rate of 30000/1001 reads 29.97fps, and 25 reads 25fps.
    ui->tcTypelabel->setText(QString::number(frameRateOfType(tcType), 'g', 6) + QStringLiteral("fps"));
}
