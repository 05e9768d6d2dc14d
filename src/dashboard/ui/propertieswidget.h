#pragma once

#include "dashboard/dbvparamconfig.h"

#include <QExplicitlySharedDataPointer>
#include <QWidget>

namespace Ui {
class PropertiesWidget;
}
class ColorLineEdit;
class QTableWidget;

// Edits the display configuration of one dashboard parameter: general
// fields, item style, low and high thresholds, states and the 32 bit-fields.
// It keeps no configuration: loadConfig shows the one it is given and
// applyConfig writes into the one it is given. Thresholds, states and
// bit-fields are rewritten only once the user changed them in this widget
// (the flags only ever rise). The element editors own one per parameter and
// hear the "Shared" box through connectProperties.
//
// Connection modes: 0, 1 (unused by the editors), 2 the shared
// configuration is shown (only the "Shared" box usable), 3 the own one with
// a shared one existing, 4 the own one without. Page sets 0-6 choose the
// page list (1 value display and gauges, 2 state display, 6 time plot).
//
// Threshold rows keep their exact value beside the 6-digit text, so an
// Apply that rewrites the mappings keeps values the user did not edit.
//
// Thread: GUI thread only.
class PropertiesWidget : public QWidget
{
    Q_OBJECT
public:
    using ConfigPtr = QExplicitlySharedDataPointer<DbvParamConfig>;

    explicit PropertiesWidget(QWidget *parent = nullptr);
    ~PropertiesWidget() override;

    void setConnectionMode(const int &mode);
    int connectionMode() const { return m_connectionMode; }
    void setPageSet(const int &set);
    int pageSet() const { return m_pageSet; }
    void loadConfig(const ConfigPtr &config);
    void applyConfig(const ConfigPtr &config);
    bool isConnected() const;

    bool statesModified() const { return m_statesModified; }
    bool thresholdsModified() const { return m_thresholdsModified; }
    bool bitfieldsModified() const { return m_bitfieldsModified; }

signals:
    void connectProperties(bool connected);

private slots:
    void on_connectedCheckBox_stateChanged(int state);
    void on_colorModeComboBox_currentIndexChanged(int index);
    void on_defaultColorToolButton_clicked();
    void on_defaultColorToolButton_2_clicked();
    void on_listWidget_currentRowChanged(int row);
    void on_validRangeCheckBox_stateChanged(int state);
    void on_outOfRangeColorModeComboBox_currentIndexChanged(int index);
    void on_outOfRangeCheckBox_stateChanged(int state);
    void on_highThresholdPushButton_clicked();
    void on_highTthresholdColorToolButton_clicked();
    void on_highThresholdColorModeComboBox_currentIndexChanged(int index);
    void on_lowThresholdColorToolButton_clicked();
    void on_lowThresholdColorModeComboBox_currentIndexChanged(int index);
    void on_lowThresholdPushButton_clicked();
    void removeHighThreshold_clicked();
    void removeLowThreshold_clicked();
    void on_addStatePushButton_clicked();
    void on_stateColorToolButton_clicked();
    void on_stateColorModeComboBox_currentIndexChanged(int index);
    void removeState_clicked();
    void on_itemsColorComboBox_currentIndexChanged(int index);
    void on_itemsColorToolButton_clicked();

private:
    QWidget *removeButton(const char *slot);
    void fillThresholds(QTableWidget *table, const QMap<double, DbvColorSetting> &mapping, const char *slot);
    void insertThresholdRow(QTableWidget *table, int row, double value, const ColorLineEdit *tmpl,
                            const char *slot);
    void setThreshold(QTableWidget *table, double value, const ColorLineEdit *tmpl, const char *slot);
    bool removeSenderRow(QTableWidget *table);
    void chooseColor(ColorLineEdit *edit);
    void markBitfieldsModified() { m_bitfieldsModified = true; }

    Ui::PropertiesWidget *ui;
    int m_connectionMode = 0;
    int m_pageSet = 0;
    bool m_statesModified = false;
    bool m_thresholdsModified = false;
    bool m_bitfieldsModified = false;
};
