#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class Construct;
class Device;
class Group;
class QLabel;
class QWidget;
namespace Ui {
class MotionTileSingle;
class MotionTileOneAxis;
class MotionTileTwoAxis;
class MotionTileThreeAxis;
class MotionTileMulti;
} // namespace Ui

// A card of the tile panel showing one device, group or construct of the
// front-end mirror: name, position, speed, load and status, the status
// coloured by level. A mouse press toggles the selection; a tile that
// becomes unselected quick-stops its object (the only commands a tile
// sends, all remote).
//
// The layout is one of five forms set up on the tile itself: device and
// group tiles use the single form; a construct tile the one-, two- or
// three-axis form for that many active axes, the multi form for four or
// more, and no form (the tile hidden) for none. The form is rebuilt on every
// settings change of the object, never on a status change; the selection
// survives a rebuild.
//
// Values are rounded to whole numbers (halves away from zero) and written
// with their unit: " mm", " mm/s", " kg" for linear axes and devices,
// " cdeg", " cd/s" for pitch, tilt and rotate, " u", " u/s" for the circuit.
//
// A tile scrolled out of its panel's view defers writing its labels until
// it is painted again; its visibility follows its object at once.
//
// Key events are left unaccepted, so that they reach the window that holds
// the panel. The object is not owned; a tile whose object is gone shows its
// last values and stops nothing.
//
// Thread: GUI thread only.
class MotionTile final : public QWidget
{
    Q_OBJECT
public:
    enum Kind { DeviceTile = 0, GroupTile = 1, ConstructTile = 2 };

    MotionTile(Device *device, bool darkTheme, QWidget *parent = nullptr);
    MotionTile(Group *group, bool darkTheme, QWidget *parent = nullptr);
    MotionTile(Construct *construct, bool darkTheme, QWidget *parent = nullptr);
    ~MotionTile() override;

    // The object of the tile's kind; null for the other kinds and once the
    // object is gone.
    Device *device() const;
    Group *group() const;
    Construct *construct() const;
    int tileKind() const { return m_kind; }
    bool isSelected() const { return m_selected; }
    // A change applies the selection look; a tile that becomes unselected
    // stops its object. Then the values are refreshed and motionChanged is
    // emitted. No change, nothing done.
    void setSelected(bool selected);

    // The active axes that the present form shows (0 for device and group
    // tiles and for a hidden construct tile).
    int activeAxisCount() const { return m_activeAxes; }

signals:
    // After every rebuild of the form and every application of the selection.
    void motionChanged();

public slots:
    // Rebuilds the form for the object's present settings, styles it, emits
    // motionChanged and refreshes the values.
    void settingsChanged();
    // Writes the object's present values, status and visibility.
    void refreshValues();
    // Quick-stops the device, every member device of the group, or every
    // axis of the construct (remote).
    void stopTile();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // The labels of one value slot of a construct form.
    struct Slot
    {
        QLabel *position = nullptr;
        QLabel *speed = nullptr;
        QLabel *load = nullptr;
    };

    void init();
    void discardForm();
    void buildForm();
    void applySelectionLook();
    void applySelection();
    void refreshDevice();
    void refreshGroup();
    void refreshConstruct();
    void setStatus(const QString &text, int level);
    // Whether the tile is shown but lies wholly outside its ancestors'
    // rectangles (scrolled out of the panel's view).
    bool isScrolledOut() const;
    // Whether the object is to be shown: in the zone, and for a group with
    // movement allowed, for a construct with a form.
    bool shouldShow() const;
    // Shows or hides the tile; a tile never shown (no parent, not shown by
    // anyone) is not turned into a window by a refresh.
    void setShown(bool shown);

    QPointer<Device> m_device;
    QPointer<Group> m_group;
    QPointer<Construct> m_construct;
    const int m_kind;
    const bool m_darkTheme;
    bool m_selected = false;
    bool m_stale = false; // values changed while scrolled out; written at the next paint
    int m_activeAxes = 0;
    int m_statusLevel = -1; // level whose colours the status label has; -1 none yet

    // At most one form exists; its widgets are children of the tile.
    std::unique_ptr<Ui::MotionTileSingle> m_single;
    std::unique_ptr<Ui::MotionTileOneAxis> m_oneAxis;
    std::unique_ptr<Ui::MotionTileTwoAxis> m_twoAxis;
    std::unique_ptr<Ui::MotionTileThreeAxis> m_threeAxis;
    std::unique_ptr<Ui::MotionTileMulti> m_multi;

    // The common labels of the present form (null without a form).
    QWidget *m_data = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_status = nullptr;
    Slot m_slots[3];                                     // one-, two- and three-axis forms, in slot order
    int m_slotAxes[3] = {-1, -1, -1};                    // axis type shown in each slot
    Slot m_multiSlots[3];                                // multi form: x, y, z
    QLabel *m_rotation[3] = {nullptr, nullptr, nullptr}; // multi form: pitch, tilt, rotate
};
