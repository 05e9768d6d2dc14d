#pragma once

#include "libeditorframe.h"

class Library;
class MeshLib;
namespace Ui {
class MeshLibSettings;
}

// The editor of one mesh entry (window kind "WidgetMeshLibSettings"): the
// frame's name and index, the mesh type, the model file (custom objects),
// the default scale, material (an image entry of the library) and colour,
// and the position (mm) and rotation (cdeg) correction.
//
// Numbers show rounded (the scale with one decimal, the corrections with
// none), so a field is written into the entry only when the user changed it
// since the last refresh; a text the entry refuses shows the stored value
// again at once. Colours and model files are asked through the Prompt.
//
// Thread: GUI thread only.
class MeshLibSettings final : public LibEditorFrame
{
    Q_OBJECT
public:
    MeshLibSettings(QWidget *parent, Library *library);
    ~MeshLibSettings() override;

    // Shows the entry (the frame's binding; title "Modify Mesh library "
    // and the name at this call).
    void setLib(MeshLib *entry);
    QString titlePrefix() const override;

public slots:
    void on_colourButton_clicked();
    void on_addRepresentationButton_clicked();
    void on_removeRepresentationButton_clicked();
    void on_scaleLineEdit_editingFinished();
    void on_meshPositionX_editingFinished();
    void on_meshPositionY_editingFinished();
    void on_meshPositionZ_editingFinished();
    void on_meshRotationX_editingFinished();
    void on_meshRotationY_editingFinished();
    void on_meshRotationZ_editingFinished();
    void on_meshTypeComboBox_currentIndexChanged(int index);
    void on_materialComboBox_currentIndexChanged(int index);

protected:
    void refreshOwnFields(bool locked) override;

private:
    MeshLib *mesh() const;
    QString numberText(int setting) const;
    void commitNumber(QLineEdit *field, int setting);

    Ui::MeshLibSettings *ui;
    Library *m_library;
};
