#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class Cue;
class CueTableConstruct;
class CueTableDevice;
class CueTableIO;
class CueTree;
class Items;
class ShowSettings;
class SimpleCue;
class WindowConfig;

namespace Ui {
class SimpleCueBuilder;
}

// The editor of tree cues: a cue tree (one top cue's tree, or every top cue
// for a null top-cue uuid), the three cue target tables as tabs, and the
// link, autorun and hold-condition fields of the cue last left-clicked.
//
// The builder changes nothing in the mirror itself: every control sends a
// command (remote = true) and the tree and tables redraw from the mirror's
// echo. The form is filled only on a left click, under the form-ready flag,
// so the filling sends nothing. The current cue is followed through the
// model's cueRemoved: a removed cue becomes none, and the controls that need
// one send nothing from then on.
//
// Thread: GUI thread.
class SimpleCueBuilder final : public QWidget
{
    Q_OBJECT
public:
    explicit SimpleCueBuilder(QWidget *parent = nullptr);
    // Bound at once to every top cue.
    SimpleCueBuilder(Items *items, SimpleCue *simpleCue, ShowSettings *showSettings, int darkTheme,
                     WindowConfig *windowConfig, QWidget *parent = nullptr);
    ~SimpleCueBuilder() override;

    // Binds the builder; a null topCue shows every top cue. Called once.
    void setSimpleCue(Items *items, SimpleCue *simpleCue, ShowSettings *showSettings, int darkTheme,
                      WindowConfig *windowConfig, const QUuid &topCue);

    Cue *currentCue() const;
    QUuid boundTopCue() const { return m_topCue; }
    CueTree *tree() const;
    CueTableDevice *deviceTable() const { return m_deviceTable; }
    CueTableConstruct *constructTable() const { return m_constructTable; }
    CueTableIO *ioTable() const { return m_ioTable; }

public slots:
    void settingsChanged(ShowSettings *showSettings);
    void showWindow();
    void cueClickedLeft(Cue *cue);
    void cueClickedRight(Cue *cue);

private slots:
    void on_newCue_clicked();
    void on_deleteCue_clicked();
    void on_copyCueSingle_clicked();
    void on_copyCueTree_clicked();
    void on_cueLinkCombo_currentIndexChanged(int index);
    void on_cueLinkTimesedit_editingFinished();
    void on_cueAutoRunCheckbox_clicked(bool checked);
    void on_activeWhenComboBox_currentIndexChanged(int index);
    void on_deviceValue_editingFinished();
    void on_deviceListComboBox_currentIndexChanged(int index);
    void on_toggleEffectsButton_clicked();
    void on_filteringLineEdit_textChanged(const QString &text);
    void currentCueRemoved(QUuid uuid);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The current cue when the builder may act on it: still in the model
    // and the form not being filled.
    Cue *editableCue() const;
    void fillLinkCombo(Cue *cue);
    void fillDeviceCombo(Cue *cue);
    void fillActiveWhenCombo(Cue *cue);
    void setEffectsShown(bool shown);
    // A line edit's number truncated toward zero; 0 for any other text.
    static int truncatedNumber(const QString &text);

    Ui::SimpleCueBuilder *ui;
    Items *m_items = nullptr;               // not owned
    SimpleCue *m_simpleCue = nullptr;       // not owned
    ShowSettings *m_showSettings = nullptr; // not owned
    QUuid m_topCue;
    QPointer<Cue> m_currentCue;
    bool m_formReady = true;
    CueTableDevice *m_deviceTable = nullptr;       // child
    CueTableConstruct *m_constructTable = nullptr; // child
    CueTableIO *m_ioTable = nullptr;               // child
};
