#pragma once

#include <QUuid>
#include <QWidget>

class Keypad;
class ButtonTable;
namespace Ui {
class ButtonSetup;
}

// The buttons setup window: the button list with Add, Copy and Remove. It changes nothing locally: the
// buttons ask the container (remote) and the list follows the mirror. A double-click on a row head asks for
// the object's settings window (openUuid).
//
// Thread: the GUI thread.
class ButtonSetup final : public QWidget
{
    Q_OBJECT
public:
    ButtonSetup(Keypad *keypad, QWidget *parent = nullptr);
    ~ButtonSetup() override;

    Keypad *keypad() const { return m_container; }
    ButtonTable *table() const;

signals:
    void openUuid(QUuid uuid);

public slots:
    void receivedOpenUuid(QUuid uuid);

private slots:
    void on_addButton_clicked();
    void on_copyButton_clicked();
    void on_removeButton_clicked();

private:
    void bind(Keypad *keypad);
    Ui::ButtonSetup *m_ui;
    Keypad *m_container = nullptr;
};
