#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "logic/input.h"

namespace Ui {
class InputSettings;
}

// Editor of one condition (Input) of a logic object, embedded in the
// action and indicator settings windows. It changes nothing locally: each
// user edit calls exactly one setter of the input with remote true (a
// command to the back end), and the editor redraws from the input when the
// mirror applies the echo and the input emits settingsChanged. Every choice
// comes from the input's own option lists; items are selected by their
// key. A refresh never sends anything (the refresh guard).
//
// Thread: GUI thread, with the mirror it edits.
class InputSettings final : public QWidget
{
    Q_OBJECT
public:
    explicit InputSettings(QWidget *parent = nullptr);
    ~InputSettings() override;

    // Binds the editor (not owned) and redraws; the input bound before is
    // no longer followed. Null unbinds.
    void setInput(Input *input);
    Input *input() const { return m_input; }

public slots:
    void refreshValues();
    void on_inputTypeComboBox_currentIndexChanged(int index);
    void on_inputVariableComboBox_currentIndexChanged(int index);
    void on_inputValueLineEdit_editingFinished();
    void on_inputIdComboBox_currentIndexChanged(int index);
    void on_activeWhenComboBox_currentIndexChanged(int index);
    void on_inputValueComboBox_currentIndexChanged(int index);

private:
    Ui::InputSettings *ui;
    QPointer<Input> m_input;
    QMetaObject::Connection m_settingsConnection;
    bool m_refreshing = false;
};
