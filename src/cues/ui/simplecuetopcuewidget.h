#pragma once

#include <QUuid>
#include <QWidget>

class Items;
class SimpleCue;
class SimpleCueTopCueTable;

namespace Ui {
class SimpleCueTopCueWidget;
}

// The page of the top cues: the top-cue table with add and delete buttons.
// A double-click on a row header asks for the cue's builder (openTopCue);
// a cue that is removed or no longer a top cue asks for its builders to
// close (closeTopCue). Every action is a command; the page changes nothing
// locally. Thread: GUI thread.
class SimpleCueTopCueWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit SimpleCueTopCueWidget(QWidget *parent = nullptr);
    SimpleCueTopCueWidget(SimpleCue *simpleCue, Items *items, QWidget *parent = nullptr);
    ~SimpleCueTopCueWidget() override;

    void setSimpleCue(SimpleCue *simpleCue, Items *items);
    SimpleCueTopCueTable *table() const;

signals:
    void openTopCue(QUuid uuid);
    void closeTopCue(QUuid uuid);

private slots:
    void on_addNewButton_clicked();
    void on_deleteButton_clicked();
    void openTopCueFromTable(QUuid uuid);
    void closeTopCueFromTable(QUuid uuid);

private:
    Ui::SimpleCueTopCueWidget *ui;
    SimpleCue *m_simpleCue = nullptr; // not owned
};
