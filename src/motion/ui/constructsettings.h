#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class Construct;
class Items;
class Library;
class ObjectLib;
class QCheckBox;
class QLineEdit;

namespace Ui {
class ConstructSettings;
}

// The editor of one construct of the front-end mirror: name, parent, the
// position (mm) and rotation (cdeg) offsets from the parent, plumb, media
// output, the two brake delays, one axis page per axis, the circuit path,
// the links, the mesh list and the object library entry applied to it.
//
// Every edit goes to the construct with remote set: settings through
// Construct::setSetting (the mirror stores them at once and sends them
// 250 ms after the last change), parent, link, path and mesh changes as
// commands only (the mirror follows the back end's answer). The editor
// redraws on the construct's settingsChanged; a refresh writes a field only
// when its text differs, and its own combo changes send nothing.
//
// A line edit commits only when the user changed it since a refresh wrote
// it (QLineEdit::isModified), so a value that the 'g', 6 display rounds is
// never written back rounded. A number text the construct refuses (no
// number in the C locale, empty included) leaves the stored value, which
// the field shows again at once.
//
// The editor never uses a destroyed construct: when the shown construct
// goes, the editor forgets it before anything else runs and closes, so the
// commits of line edits losing the focus reach nothing.
//
// Thread: GUI thread only.
class ConstructSettings : public QWidget
{
    Q_OBJECT
public:
    // items: the front-end items container; library: the application's
    // library (either may be null; neither is owned and both must outlive
    // the editor).
    ConstructSettings(Items *items, Library *library, QWidget *parent = nullptr);
    ~ConstructSettings() override;

    // Shows and follows construct (null: nothing), dropping the connections
    // made for the construct shown before; the window title becomes
    // "Modify Object " + its name; show and raise.
    void setConstruct(Construct *construct);
    Construct *construct() const;
    // Copies an object library entry into the construct (null: nothing):
    // setting 11, the delays, the mesh objects, the axis templates with the
    // circuit path, the links by position.
    void applyObjectLib(ObjectLib *objectLib);
    // Commits every field the user changed since a refresh: the axis pages
    // X, Y, Z, T, P, R, C, then the nine line edits.
    void commitEdits();

signals:
    void openUuid(QUuid myUuid);
    void openSibling(QUuid myUuid, int siblingOffset);
    // The shown construct was destroyed (the editor has closed itself).
    void constructDestroyed();

public slots:
    void receivedOpenUuid(QUuid uuid);
    void reloadLibrary();
    void refreshValues();
    void on_constructName_editingFinished();
    void on_constructPreMove_editingFinished();
    void on_constructPostMove_editingFinished();
    void on_positionX_editingFinished();
    void on_positionY_editingFinished();
    void on_positionZ_editingFinished();
    void on_rotationX_editingFinished();
    void on_rotationY_editingFinished();
    void on_rotationZ_editingFinished();
    void on_resetButton_clicked();
    void on_comboParent_currentIndexChanged(int index);
    void on_removeSelectedButton_clicked();
    void on_pushButtonNext_clicked();
    void on_pushButtonPrevious_clicked();
    void on_addPoint_clicked();
    void on_removeSelected_clicked();
    void on_copySelectedButton_clicked();
    void on_addNewButton_clicked();
    void on_libraryReload_clicked();
    void on_librarySelect_currentIndexChanged(int index);
    void on_libraryFirstTimeSelect_currentIndexChanged(int index);
    void on_mediaOutputCheckBox_clicked();
    void on_isPlumbCheckBox_clicked();

private:
    void refreshTextField(QLineEdit *edit, int setting);
    void refreshNumberField(QLineEdit *edit, int setting);
    void refreshCheckBox(QCheckBox *box, int setting);
    void refreshParents();
    void selectLibraryEntry();
    // Sends a line edit the user changed to the setting; a number field
    // then shows the stored value again.
    void commitField(QLineEdit *edit, int setting);
    // The entry of the combo's current item data (kind 1), or null.
    ObjectLib *entryOfCombo(int comboIndex) const;
    void applyAxisTemplates(ObjectLib *objectLib);
    void applyLinkTemplates(ObjectLib *objectLib);
    void constructGone();
    void navigate(int offset);

    Ui::ConstructSettings *ui = nullptr;
    QPointer<Construct> m_construct;
    Items *m_items = nullptr;     // not owned
    Library *m_library = nullptr; // not owned
    bool m_refreshing = false;
    bool m_updatingLibrary = false;
    QList<QMetaObject::Connection> m_constructConnections;
};
