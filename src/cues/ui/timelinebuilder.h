#pragma once

#include "cues/timeline.h"

#include <QList>
#include <QMetaObject>
#include <QUuid>
#include <QWidget>

class Cue;
class Items;
class ShowSettings;
class TimeLineDesigner;

namespace Ui {
class TimeLineBuilder;
}

// The editor of one timeline store: the choice of the construct axis the
// store drives (its line) and the import of a path file that replaces the
// store's points. Below them lies the (empty) designer area.
//
// The object list holds one item per active construct axis, built when the
// store is bound: text "<construct>:<Axis>", user data the line text of
// {construct, axis, index 0}. The window title is "Timeline Builder: " and
// the store's name, following that store's storeModified only, which also
// selects the item of the store's line (none when no item matches).
//
// The builder changes nothing in the mirror: a choice sends the store's
// line, an import sends the removal of every point and then one new point
// per sample, all within one call; the store changes with the echoes. The
// store is held by uuid, so a removed store is never reached.
//
// Path files: at most 4 MiB and 20,000 values; a file that breaks a limit,
// holds a bad line or no value at all sends nothing and says why. Messages
// and the file dialog go through the program's Prompt.
//
// Thread: GUI thread.
class TimeLineBuilder final : public QWidget
{
    Q_OBJECT
public:
    // The index carried by the lines this builder writes.
    static constexpr int LineIndex = 0;

    explicit TimeLineBuilder(QWidget *parent = nullptr);
    TimeLineBuilder(Items *items, TimeLine *timeLine, ShowSettings *showSettings,
                    TimeLine::TimeLineStore *store, QWidget *parent = nullptr);
    ~TimeLineBuilder() override;

    void setTimeLine(TimeLine *timeLine, Items *items, ShowSettings *showSettings,
                     TimeLine::TimeLineStore *store);
    // Binds the builder to a store: title, object list and selection.
    void setStore(TimeLine::TimeLineStore *store);

    // The bound store; null before setStore and once it was removed.
    TimeLine::TimeLineStore *store() const;
    TimeLineDesigner *designer() const;

    // The object list's item text of a construct axis ("Object 1:Z").
    static QString objectText(const QString &constructName, int axisType);
    // A point's name: "<store> <construct>:<Axis>-><value>".
    static QString pointName(const QString &storeName, const QString &constructName, int axisType, int value);

private slots:
    void showWindow();
    void storeModified(TimeLine::TimeLineStore *store);
    void settingsChanged(ShowSettings *showSettings);
    void on_loadPath_clicked();
    void on_comboBox_currentIndexChanged(int index);

private:
    void selectLine(const TimeLine::TimeLineStore *store);
    void importPath(const QString &fileName);
    void say(const QString &text);

    Ui::TimeLineBuilder *ui;
    Items *m_items = nullptr;               // not owned
    TimeLine *m_timeLine = nullptr;         // not owned
    ShowSettings *m_showSettings = nullptr; // not owned
    QUuid m_storeUuid;                      // null before setStore
    QMetaObject::Connection m_storeModifiedConnection;
    QMetaObject::Connection m_settingsConnection;
    bool m_updating = false;
};
