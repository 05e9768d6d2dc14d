#pragma once

#include "libeditorframe.h"

class ShowLib;
namespace Ui {
class ShowLibSettings;
}

// The editor of one Show library entry (window kind "WidgetShowLibSettings"): the
// frame's name and index, and the entry's file: its name and type on the
// file label, Add (a file chosen by the operator, read into the entry) and
// Remove (the file cleared at once, without asking). A locked entry keeps
// its file: Add and Remove are disabled.
//
// Thread: GUI thread only.
class ShowLibSettings final : public LibEditorFrame
{
    Q_OBJECT
public:
    explicit ShowLibSettings(QWidget *parent = nullptr);
    ~ShowLibSettings() override;

    // Shows the entry (the frame's binding).
    void setLib(ShowLib *entry);

public slots:
    void on_addShowButton_clicked();
    void on_removeShowButton_clicked();

protected:
    void refreshOwnFields(bool locked) override;

private:
    Ui::ShowLibSettings *ui;
};
