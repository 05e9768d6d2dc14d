#pragma once

#include <QMainWindow>

#include "cues/timecue.h"

#include <memory>

class Cue;
class QListWidgetItem;
class SimpleCue;

namespace Ui {
class LoadCue;
}

// The "Load cue" window of a playback panel: a snapshot, taken at
// construction, of the tree top cues and then the time-cue stores of the
// show (each entry keeps its uuid as 16 RFC 4122 bytes in the user role).
// A double-click announces the cue or store it names, if it still exists,
// then closes the window and schedules its deletion.
//
// Thread: GUI thread.
class LoadCue final : public QMainWindow
{
    Q_OBJECT
public:
    LoadCue(SimpleCue *simpleCue, TimeCue *timeCue, QWidget *parent = nullptr);
    ~LoadCue() override;

signals:
    void cueSelected(Cue *cue);
    void storeSelected(TimeCue::TimeCueStore *store);

public slots:
    void addCueToPlayback(QListWidgetItem *item);

private:
    std::unique_ptr<Ui::LoadCue> ui;
    SimpleCue *simpleCue; // not owned
    TimeCue *timeCue;     // not owned
};
