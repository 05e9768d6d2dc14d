#pragma once

#include "libeditorframe.h"

class ImageLib;
namespace Ui {
class ImageLibSettings;
}

// The editor of one image library entry (window kind "WidgetImageLibSettings"): the
// frame's name and index, and the entry's file: its name and type on the
// file label, Add (a file chosen by the operator, read into the entry) and
// Remove (the file cleared at once, without asking). A locked entry keeps
// its file: Add and Remove are disabled.
//
// Thread: GUI thread only.
class ImageLibSettings final : public LibEditorFrame
{
    Q_OBJECT
public:
    explicit ImageLibSettings(QWidget *parent = nullptr);
    ~ImageLibSettings() override;

    // Shows the entry (the frame's binding).
    void setLib(ImageLib *entry);

public slots:
    void on_addImageButton_clicked();
    void on_removeImageButton_clicked();

protected:
    void refreshOwnFields(bool locked) override;

private:
    Ui::ImageLibSettings *ui;
};
