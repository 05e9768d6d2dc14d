#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class Device;
class Group;
class Items;
class QLineEdit;
class QListWidgetItem;

namespace Ui {
class GroupSettings;
}

// The editor of one group of the front-end mirror: name, members (picked by
// double-click from all devices of the show), supervision (active, largest
// position spread, load bounds), allow movement and step blocks.
//
// Every edit only sends the group's command (its setters with remote set);
// the editor redraws every field and both device lists when the back end's
// answer comes back and the group emits settingsChanged. Numbers are read in
// the C locale; a text that is no number sends nothing and redraws. A line
// edit sends only when the user changed it since a refresh wrote it, so
// leaving an untouched field sends nothing and a shown, rounded value never
// replaces the group's. Previous and Next commit the changed line edits,
// then ask for the neighbouring group through openSibling.
//
// The editor follows only the group it shows, never uses a destroyed group
// and closes (emitting groupDestroyed) when its group goes.
//
// Thread: GUI thread only.
class GroupSettings : public QWidget
{
    Q_OBJECT
public:
    explicit GroupSettings(QWidget *parent = nullptr);
    ~GroupSettings() override;

    // Shows and follows group (title "Modify Group " + its name), offering
    // the devices of items; show and raise.
    void setGroup(Group *group, Items *items);
    Group *group() const;
    Items *items() const { return m_items; }
    // Runs the edit handler of each of the six line edits that the user
    // changed since a refresh wrote it.
    void commitEdits();
    // The device a list item names (its RFC 4122 uuid bytes), or null.
    Device *deviceOfItem(QListWidgetItem *item) const;

signals:
    void openSibling(QUuid myUuid, int siblingOffset);
    void groupDestroyed();

public slots:
    void refreshValues();
    void addItemToGroup(QListWidgetItem *item);
    void removeItemFromGroup(QListWidgetItem *item);

    void on_nameEdit_editingFinished();
    void on_windowEdit_editingFinished();
    void on_overloadEdit_editingFinished();
    void on_underloadEdit_editingFinished();
    void on_restrictModeToBlocksLineEdit_editingFinished();
    void on_restrictModeToBlocksOffsetLineEdit_editingFinished();
    void on_groupActiveCheckbox_clicked(bool checked);
    void on_restrictModeToBlocksGroupBox_clicked();
    void on_groupAllowMovementCheckbox_clicked();
    void on_pushButtonPrevious_clicked();
    void on_pushButtonNext_clicked();

private:
    using NumberSetter = void (Group::*)(double, bool);
    // A number (C locale) goes to setter with remote set; anything else
    // sends nothing and redraws.
    void commitNumber(QLineEdit *field, NumberSetter setter);
    void groupGone();

    QPointer<Group> m_group;
    Items *m_items = nullptr; // not owned
    Ui::GroupSettings *ui = nullptr;
    bool m_updating = false;
    QList<QMetaObject::Connection> m_groupConnections;
};
