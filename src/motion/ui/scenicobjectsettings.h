#pragma once

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <QWidget>

class Items;
class Library;
class QAbstractButton;
class QLineEdit;
class ScenicObject;

namespace Ui {
class ScenicObjectSettings;
}

// The editor of one scenic object of the front-end mirror: name, position
// offset (mm), rotation offset (shown in degrees, stored in cdeg), tracking
// cell and its y/z flip, media output and mesh list; twelve press-and-hold
// buttons jog the six offsets by 50 (mm or cdeg) per 50 ms tick.
//
// Every edit goes through ScenicObject::setSetting with remote set (the
// mirror changes at once, the back end gets the settings 50 ms later); the
// editor redraws on the object's settingsChanged. A number field whose text
// is no number (C locale) sends nothing and shows the stored value again.
// A line edit commits only when the user changed it since a refresh wrote
// it (leaving an untouched field sends nothing, so a shown, rounded value
// never replaces the stored one). Previous and Next commit the changed
// fields, then ask for the neighbouring object through openSibling.
//
// The editor never uses a destroyed object: it closes (and emits
// objectDestroyed) when the shown object goes. A jog runs only while its
// button is down and the editor is shown and active.
//
// Thread: GUI thread only.
class ScenicObjectSettings : public QWidget
{
    Q_OBJECT
public:
    ScenicObjectSettings(Items *items, Library *library, QWidget *parent = nullptr);
    ~ScenicObjectSettings() override;

    // Shows and follows object, dropping the previous object's connections;
    // the title becomes "Modify Scenic Object " + its name; show and raise.
    void setScenicObject(ScenicObject *object);
    ScenicObject *scenicObject() const;
    // Runs the edit handler of each of the eight line edits that the user
    // changed since a refresh wrote it.
    void commitEdits();
    bool isJogging() const { return m_jogTimer.isActive(); }

signals:
    void openUuid(QUuid myUuid);
    void openSibling(QUuid myUuid, int siblingOffset);
    // The shown object was destroyed (the editor has closed itself).
    void objectDestroyed();

public slots:
    void refreshValues();
    void timerIncrement();
    void receivedOpenUuid(QUuid uuid);

    void on_scenicObjectName_editingFinished();
    void on_positionX_editingFinished();
    void on_positionY_editingFinished();
    void on_positionZ_editingFinished();
    void on_rotationX_editingFinished();
    void on_rotationY_editingFinished();
    void on_rotationZ_editingFinished();
    void on_topicLineEdit_editingFinished();
    void on_flipYZcheckBox_clicked();
    void on_mediaOutputCheckBox_clicked();
    void on_remoteLocationComboBox_currentIndexChanged(int index);
    void on_pushButtonPrevious_clicked();
    void on_pushButtonNext_clicked();

protected:
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Offset field of a setting index 4-9 (null else).
    QLineEdit *offsetField(int index) const;
    // The text a number setting shows: mm as stored, cdeg / 100 as degrees.
    QString offsetText(int index) const;
    void writeOffset(int index);
    // Commits an offset field: a number (C locale) goes to the setter
    // (degrees x 100 for rotations); the field then shows the stored value.
    void commitOffset(int index);
    void startJog(int direction);
    void stopJog();
    void objectGone();
    void rebuildRemoteLocations(const QString &topic);

    QPointer<ScenicObject> m_object;
    Items *m_items = nullptr; // not owned
    bool m_updating = false;
    int m_jogDirection = 0;       // 0-11: (setting - 4) * 2, + 1 for down
    double m_jogValue = 0;        // stored units (mm, cdeg)
    Library *m_library = nullptr; // not owned
    QTimer m_jogTimer;
    Ui::ScenicObjectSettings *ui = nullptr;
    QList<QAbstractButton *> m_jogButtons; // by direction
    QList<QMetaObject::Connection> m_objectConnections;
    QStringList m_locationKeys; // names and uuid texts of the combo's cell items
};
