#pragma once

#include "logic/ui/setuptable.h"

#include <QUuid>

class Button;
class Keypad;

// The button list of the buttons setup window: Name, Status ("ON "/"OFF " with the time of the switch that
// gave it), HotKey (empty without a hotkey) and Description. Changes only ask the container (remote); rows
// follow the mirror's signals.
//
// Thread: the GUI thread.
class ButtonTable final : public SetupTable
{
    Q_OBJECT
public:
    explicit ButtonTable(QWidget *parent = nullptr);
    ~ButtonTable() override;

    void setKeypad(Keypad *keypad);
    Keypad *keypad() const { return m_container; }

    void openButton(Button *button);
    void addButton();
    void copySelected();
    void removeSelected();

signals:
    void openUuid(QUuid uuid);

public slots:
    void buttonAdded(Button *button);
    void buttonRemoved(QUuid uuid);
    void setButtonInformation(Button *button);
    void setStatusInformation(Button *button);
    void verticalButtonHeaderDoubleClicked(int row);
    void nextButton();
    void previousButton();

private:
    void step(int offset);
    QList<Button *> selectedObjects() const;

    Keypad *m_container = nullptr;
    QUuid m_remembered;
};
