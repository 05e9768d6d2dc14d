#pragma once

#include "libeditorframe.h"

#include <QUuid>

class Library;
class ObjectLib;
class QLineEdit;
namespace Ui {
class ObjectLibSettings;
}

// The editor of one object library entry (window kind
// "WidgetObjectLibSettings"): on the frame's index, Previous and Next, its
// name ("constructName"), the pre and post move delays (ms, shown without
// decimals), the mesh objects of its 3D appearance, the seven axis
// templates (one tab each: X, Y, Z and Circuit in mm, Pitch, Tilt and
// Rotate in cdeg), the path points of the circuit template and the link
// templates.
//
// Every change of the entry refreshes the whole editor and rebuilds its
// three tables. Mesh objects and path points are edited in place (the
// tables change the cluster and the path directly, never through show
// commands).
//
// A text field commits only when the user changed it since a refresh wrote
// it (QLineEdit::isModified), and nothing is committed into a locked entry:
// Previous and Next never write unedited, rounded or disabled values back.
// Delay text that is no number is refused and shows the stored value again.
//
// A locked entry disables the name, the delays, the three tables, their
// eight buttons and every axis tab's fields; index, Previous, Next and
// Reset stay usable. Reset has no action.
//
// Thread: GUI thread only.
class ObjectLibSettings final : public LibEditorFrame
{
    Q_OBJECT
public:
    explicit ObjectLibSettings(QWidget *parent = nullptr, Library *library = nullptr);
    ~ObjectLibSettings() override;

    // Binds the entry (the frame's binding), titled "Modify object library "
    // followed by the entry's name.
    void setLib(ObjectLib *entry);
    QString titlePrefix() const override;
    // Commits the axis editors (X, Y, Z, Tilt, Pitch, Rotate, Circuit), then
    // the name and the two delays.
    void commitEdits();

signals:
    void openUuid(QUuid uuid);

public slots:
    void receivedOpenUuid(QUuid uuid);

private slots:
    void on_constructName_editingFinished();
    void on_constructPreMove_editingFinished();
    void on_constructPostMove_editingFinished();
    void on_removeSelectedButton_clicked();
    void on_addPoint_clicked();
    void on_removeSelected_clicked();
    void on_copySelectedButton_clicked();
    void on_addNewButton_clicked();
    void on_addNewMeshButton_clicked();
    void on_copySelectedMeshButton_clicked();
    void on_deleteSelectedButton_clicked();

protected:
    void refreshOwnFields(bool locked) override;
    void commitOwnFields() override;

private:
    ObjectLib *objectLib() const;
    void commitDelay(QLineEdit *edit, int index);
    void showDelays(bool locked);

    Ui::ObjectLibSettings *ui;
    Library *m_library;
};
