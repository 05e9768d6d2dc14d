#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "logic/output.h"

namespace Ui {
class OutputSettings;
}

// Editor of one effect (Output) of a logic object, embedded in the action
// and button settings windows. Like InputSettings it sends one command per
// edit (a setter with remote true) and redraws only on the output's
// settingsChanged; the value field (the playback number a cue loads into)
// shows only for a cue-load action.
//
// Thread: GUI thread, with the mirror it edits.
class OutputSettings final : public QWidget
{
    Q_OBJECT
public:
    explicit OutputSettings(QWidget *parent = nullptr);
    ~OutputSettings() override;

    // Binds the editor (not owned) and redraws; the output bound before is
    // no longer followed. Null unbinds.
    void setOutput(Output *output);
    Output *output() const { return m_output; }

public slots:
    void refreshValues();
    void on_outputTypeComboBox_currentIndexChanged(int index);
    void on_outputIdComboBox_currentIndexChanged(int index);
    void on_outputVariableComboBox_currentIndexChanged(int index);
    void on_outputValueLineEdit_editingFinished();

private:
    Ui::OutputSettings *ui;
    QPointer<Output> m_output;
    QMetaObject::Connection m_settingsConnection;
    bool m_refreshing = false;
};
