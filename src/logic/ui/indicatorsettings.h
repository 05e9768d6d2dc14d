#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include "logic/indicator.h"

namespace Ui {
class IndicatorSettings;
}

// The settings window of one indicator: name, display name and unit (each
// automatic or custom), the source condition (an embedded InputSettings),
// the two logging flags and the logging interval, and the current value.
// The frame of ActionSettings: title "Modify indicator " and the name text
// at binding, redraw on settingsChanged, close when the indicator goes,
// siblings through openSibling, every edit one setter call with remote
// true and no local change.
//
// The value label shows the stored value between asterisks after a redraw
// and a live value (newValue) bare. An interval that is none of the
// fourteen offered shows as an entry of its own, selected without sending.
//
// Thread: GUI thread.
class IndicatorSettings final : public QWidget
{
    Q_OBJECT
public:
    explicit IndicatorSettings(QWidget *parent = nullptr);
    ~IndicatorSettings() override;

    // Binds (not owned) and shows the window; earlier connections dropped.
    void setIndicator(Indicator *indicator);
    Indicator *indicator() const { return m_indicator; }

    // The text of an interval entry in ms ("500ms", "2.5 seconds", "hour");
    // for an interval that is not offered, the number and "ms".
    static QString intervalText(int ms);

signals:
    void openSibling(QUuid myUuid, int siblingOffset);
    // The bound indicator was destroyed (the widget closes itself too).
    void objectDestroyed();

public slots:
    void refreshValues();
    void on_pushButtonPrevious_clicked();
    void on_pushButtonNext_clicked();
    void on_indicatorName_editingFinished();
    void on_indicatorDisplayName_editingFinished();
    void inputData(int data);
    void on_enableDisplayName_clicked();
    void on_enableUnits_clicked();
    void on_indicatorUnits_editingFinished();
    void on_enableRemoteLogs_clicked();
    void on_enableName_clicked();
    void on_enableCustomCloudLogs_clicked();
    void on_loggingIntervalComboBox_currentTextChanged(const QString &text);

private:
    void objectGone();
    // Selects the entry of the interval, adding an own entry at the end
    // for an interval not offered (the previous own entry goes).
    void selectInterval(int ms);

    Ui::IndicatorSettings *ui;
    QPointer<Indicator> m_indicator;
    QList<QMetaObject::Connection> m_connections; // to the bound indicator
    bool m_refreshing = false;
};
