#pragma once

#include "cues/timecue.h"

#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class Cue;
class CueTableConstruct;
class CueTableDevice;
class CueTableIO;
class Items;
class ShowSettings;
class TimeCueTree;
class WindowConfig;

namespace Ui {
class TimeCueBuilder;
}

// The editor of one time-cue store: its cue tree, the three cue target
// tables as tabs, a checkpoint box for the chosen cue and the copy, sort,
// add and delete buttons. The window title is "Timecue Builder: " and the
// store's name, following renames of that store only.
//
// The builder changes nothing in the mirror itself: every control sends a
// command (remote = true) and the tree and tables redraw from the echo.
// The store is followed through the model's storeRemoved: a removed store
// is dropped (the model frees it once the event loop has run) and nothing
// is sent for it afterwards; the current cue likewise through cueRemoved.
//
// Thread: GUI thread.
class TimeCueBuilder final : public QWidget
{
    Q_OBJECT
public:
    explicit TimeCueBuilder(QWidget *parent = nullptr);
    TimeCueBuilder(Items *items, TimeCue *timeCue, ShowSettings *showSettings, TimeCue::TimeCueStore *store,
                   int darkTheme, WindowConfig *windowConfig, QWidget *parent = nullptr);
    ~TimeCueBuilder() override;

    // Binds the builder; with a store, shows it. Called once.
    void setTimeCue(TimeCue *timeCue, Items *items, ShowSettings *showSettings, int darkTheme,
                    WindowConfig *windowConfig, TimeCue::TimeCueStore *store);
    // Shows a store; a later call re-binds the tree and the tables.
    void setStore(TimeCue::TimeCueStore *store);

    // The shown store; null before setStore and once it was removed.
    TimeCue::TimeCueStore *store() const;
    QUuid storeUuid() const { return m_storeUuid; }
    Cue *currentCue() const { return m_currentCue.data(); }
    TimeCueTree *tree() const;
    CueTableDevice *deviceTable() const { return m_deviceTable; }
    CueTableConstruct *constructTable() const { return m_constructTable; }
    CueTableIO *ioTable() const { return m_ioTable; }

public slots:
    void showWindow();
    void cueClickedLeft(Cue *cue);
    void cueClickedRight(Cue *cue);
    void storeModified(TimeCue::TimeCueStore *store);
    void settingsChanged(ShowSettings *showSettings);

private slots:
    void on_addCueButton_clicked();
    void on_deleteCueButton_clicked();
    void on_sortCueButton_clicked();
    void on_copyCueButton_clicked();
    void on_checkPointCueCheckBox_stateChanged(int state);
    void storeGone(QUuid uuid);
    void cueGone(QUuid uuid);

private:
    // The current cue when it is still a cue of the shown store.
    Cue *editableCue() const;

    Ui::TimeCueBuilder *ui;
    Items *m_items = nullptr;               // not owned
    TimeCue *m_timeCue = nullptr;           // not owned
    ShowSettings *m_showSettings = nullptr; // not owned
    WindowConfig *m_windowConfig = nullptr; // not owned
    int m_darkTheme = 0;
    QUuid m_storeUuid; // null before setStore and once the store was removed
    QPointer<Cue> m_currentCue;
    bool m_formReady = true;
    QMetaObject::Connection m_storeModifiedConnection;
    CueTableDevice *m_deviceTable = nullptr;       // child
    CueTableConstruct *m_constructTable = nullptr; // child
    CueTableIO *m_ioTable = nullptr;               // child
};
