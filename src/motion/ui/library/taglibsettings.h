#pragma once

#include "libeditorframe.h"

class TagLib;
namespace Ui {
class TagLibSettings;
}

// The editor of one machine, controller or safety tag entry (window kind
// "WidgetTagLibSettings"): the frame's name and index, and the tag's APC ID
// (the entry's id) as decimal text. A text that is no decimal integer
// stores 0. Previous and Next commit the name, then the id.
//
// Thread: GUI thread only.
class TagLibSettings final : public LibEditorFrame
{
    Q_OBJECT
public:
    explicit TagLibSettings(QWidget *parent = nullptr);
    ~TagLibSettings() override;

    // Shows the entry (the frame's binding); the title names the tag's kind
    // ("Modify Machine library ...").
    void setLib(TagLib *entry);

public slots:
    void on_deviceID_editingFinished();

protected:
    void refreshOwnFields(bool locked) override;
    void commitOwnFields() override;

private:
    Ui::TagLibSettings *ui;
};
