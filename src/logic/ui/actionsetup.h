#pragma once

#include <QUuid>
#include <QWidget>

class Rules;
class ActionTable;
namespace Ui {
class ActionSetup;
}

// The actions setup window: the action list with Add, Copy and Remove. It changes nothing locally: the
// buttons ask the container (remote) and the list follows the mirror. A double-click on a row head asks for
// the object's settings window (openUuid).
//
// Thread: the GUI thread.
class ActionSetup final : public QWidget
{
    Q_OBJECT
public:
    ActionSetup(Rules *rules, QWidget *parent = nullptr);
    ~ActionSetup() override;

    Rules *rules() const { return m_container; }
    ActionTable *table() const;

signals:
    void openUuid(QUuid uuid);

public slots:
    void receivedOpenUuid(QUuid uuid);

private slots:
    void on_addAction_clicked();
    void on_copyAction_clicked();
    void on_removeAction_clicked();

private:
    void bind(Rules *rules);
    Ui::ActionSetup *m_ui;
    Rules *m_container = nullptr;
};
