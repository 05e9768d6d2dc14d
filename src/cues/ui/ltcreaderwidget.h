#pragma once

#include "cues/commontimecode.h"

#include <QPointer>
#include <QWidget>

class LtcReader;

namespace Ui {
class LtcReaderWidget;
}

// The settings page of the linear timecode input: switches reading on and
// off, chooses the audio input, and shows the decoded time code, the ticks
// elapsed between updates with the rate, the audio level and the detected
// frame rate. Bound to the back end's reader, which it changes directly.
//
// Threads: GUI thread. The reader's signals come from the audio callback
// thread queued; the slots read the clock's latest values.
class LtcReaderWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit LtcReaderWidget(QWidget *parent = nullptr);
    ~LtcReaderWidget() override;

    // Binds the page to the reader and fills the controls without calling
    // the reader; the read-outs keep their texts until its first signal.
    // The list of inputs is filled when the page is shown (listing them
    // probes every audio device), at once when it is visible already.
    void setReader(LtcReader *reader);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_readCheckBox_clicked(bool checked);
    void on_comboBoxInput_currentIndexChanged(const QString &text);

public slots:
    void onReaderTimeChanged(CommonTime time);
    void onReaderRateChanged(CommonRate rate);
    void updateReaderInfo();
    void onAudioProcessed(int minLevel, int maxLevel);
    void onTCTypeChanged(CommonTimeCodeType tcType);

private:
    Ui::LtcReaderWidget *ui;
    QPointer<LtcReader> reader;
    CommonTime lastTime = -1;
    qint64 lastDelta = -1;
    CommonRate lastRate = -1.0;
    bool updating = false;     // set while the controls are filled
    bool inputsListed = false; // the list holds the bound reader's inputs

    void listInputs();
};
