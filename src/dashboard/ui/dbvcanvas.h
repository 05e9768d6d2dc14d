#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QSharedPointer>

#include <functional>

class DbvDataManager;
class DbvDashboardElement;
class DbvLayoutReactive;
class DbvProject;
class QTimer;

// The board one dashboard page is drawn on: the show's data manager and
// dashboard project, the reactive grid layout of the page's elements (owned),
// the time of the last data tick and the flags that decide how the next tick
// redraws; and the shared look of the elements (fonts, colours, the colour
// sequence of parameter curves, the colour dialogs' palette).
//
// Modal guard: a context menu, a drop dialog or an element editor runs its
// own event loop while the board keeps receiving signals. Such work holds a
// ModalGuard; work that would replace the board's elements (a page clear or
// load the project asks for) goes through whenIdle and waits until the last
// guard ends.
//
// Page display: initialize wires the board to the data manager (its data
// tick, parameter changes and replot requests) and to the project (the page
// it asks for, its replacement). Each data tick lays the elements out once
// and replots only the buffered element layers "grid", "main" and "axes"
// (the whole board on the first tick and when a full replot was asked for).
// A page is shown when the project asks for it and written back into the
// page on save, before another page is shown, and by the check for unsaved
// changes. When the project is replaced (a "dashboard" command, the echo of
// this board's own save included) the board shows again the page it showed
// when the new project holds one of that name, after writing its unsaved
// changes into it; otherwise it shows its placeholder.
//
// Drops: "dbv/element" places a new element of that kind, "dbv/dataparam"
// adds data parameters to the element under the pointer (or, on a free
// cell, to a new element of a kind chosen in a dialog), "dbv/paramconfig"
// adds a shared configuration, "dbv/alarmconfig" does nothing. Every drop
// is refused while no page is shown.
//
// Thread: GUI thread only.
class DbvCanvas : public QCustomPlot
{
    Q_OBJECT
public:
    // The placeholder's text while no page is shown.
    static constexpr const char *PlaceholderText = "Create or Open a page";

    // Elements of a fresh board's grid.
    static constexpr int DefaultRows = 24;
    static constexpr int DefaultColumns = 24;
    // Interval of the check for unsaved page changes, ms.
    static constexpr int ModificationCheckMs = 60000;

    explicit DbvCanvas(QWidget *parent = nullptr);
    // Deletes the layout with its elements; releases the data manager and
    // the project.
    ~DbvCanvas() override;

    // Fonts, the flat background and the application-wide palette of the
    // colour dialogs; restarts the colour sequence.
    void setupTheme();

    // Wires the board to the show's data manager and dashboard project and
    // shows the placeholder. Called once.
    void initialize(QSharedPointer<DbvDataManager> manager, QSharedPointer<DbvProject> project);
    // Nothing when unchanged; switching to live first reloads every
    // element's data.
    void setLive(bool live);
    void reloadElements();
    // savePage when the project has a loaded page.
    void saveCurrentPage();
    // The dashboard elements of the layout, in layout order.
    QList<DbvDashboardElement *> dashboardElements() const;
    // Interval of the check for unsaved page changes (tests shorten it).
    void setModificationCheckInterval(int ms);
    int modificationCheckInterval() const;

    // Counters of the redraws the data ticks made: whole-board replots and
    // replots of single element layers.
    int fullReplotCount() const { return m_fullReplots; }
    int layerReplotCount() const { return m_layerReplots; }

    using QCustomPlot::update;

    DbvLayoutReactive *layout() const { return m_layout; }
    QSharedPointer<DbvDataManager> dataManager() const { return m_dataManager; }
    QSharedPointer<DbvProject> project() const { return m_project; }

    QFont lightFont() const { return m_lightFont; }
    QFont lightItalicFont() const { return m_lightItalicFont; }
    QFont regularFont() const { return m_regularFont; }
    QFont blackFont() const { return m_blackFont; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor axisColor() const { return m_axisColor; }
    QColor elementBackgroundColor() const { return m_elementBackgroundColor; }

    // The next colour of the golden-angle hue sequence (saturation 127,
    // value 242).
    QColor nextColor();
    // The last data tick's time as seconds since midnight; 0 before any.
    double timeOfDay() const;
    QDateTime time() const { return m_time; }
    bool isLive() const { return m_live; }
    bool isLoading() const { return m_loading; }
    bool isModified() const { return m_modified; }
    bool isFullReplotPending() const { return m_fullReplotPending; }

    // The next data tick replots the whole board.
    void requestFullReplot() { m_fullReplotPending = true; }
    // The loaded page has changes that are not yet in the page.
    void markModified() { m_modified = true; }

    // Held by modal work for as long as its own event loop runs.
    class ModalGuard
    {
    public:
        explicit ModalGuard(DbvCanvas *canvas);
        ~ModalGuard();
        ModalGuard(const ModalGuard &) = delete;
        ModalGuard &operator=(const ModalGuard &) = delete;

    private:
        QPointer<DbvCanvas> m_canvas;
    };
    bool isModalActive() const { return m_modalDepth > 0; }
    // Work that replaces the board's elements: runs at once when no modal
    // work runs, else queued (in order) until the last guard ends.
    void whenIdle(std::function<void()> work);
    // True while such work waits for the modal work to end.
    bool hasDeferredWork() const { return !m_deferred.isEmpty(); }

public slots:
    // The data tick: the time, then (unless a page is loading) one layout
    // pass and the element layers, or the whole board when pending.
    void update(QDateTime time);
    void checkParameters();
    // Shows the project's requested page (after saving a modified one).
    void loadPage();
    // Shows the placeholder.
    void clearPage();
    // Writes the elements into the loaded page and clears modified.
    void savePage();
    // saveCurrentPage when modified.
    void checkModification();

signals:
    void timeUpdate(QDateTime time);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // The board's own part of initialisation: the buffered layers, the
    // element background layer, the layout (24 x 24, the only element of
    // the main layout, unlocked) wired to the board's mouse signals.
    void setupBoard();
    void setTime(const QDateTime &time) { m_time = time; }
    void setLiveFlag(bool live) { m_live = live; }
    void setLoading(bool loading) { m_loading = loading; }
    void clearFullReplotPending() { m_fullReplotPending = false; }
    void clearModified() { m_modified = false; }

    QSharedPointer<DbvDataManager> m_dataManager;
    QSharedPointer<DbvProject> m_project;

private:
    void endModal();
    void loadRequestedPage();
    void showPlaceholder();
    // The project was replaced: show the same page again when it holds it.
    void projectReplaced();
    bool hasLoadedPage() const;
    void dropParamConfig(QDropEvent *event);
    void dropDataParameters(QDropEvent *event);
    // The name of the element kind the user chose; empty when cancelled.
    QString chooseElementKind(int kindFilter);

    QFont m_lightFont;
    QFont m_lightItalicFont;
    QFont m_regularFont;
    QFont m_blackFont;
    QColor m_backgroundColor{50, 65, 75};
    QColor m_elementBackgroundColor{25, 35, 45};
    QColor m_axisColor{120, 130, 140};
    int m_colorIndex = 0;
    DbvLayoutReactive *m_layout = nullptr; // owned
    QDateTime m_time;
    bool m_loading = false;
    bool m_modified = false;
    bool m_live = true;
    bool m_fullReplotPending = true;
    QTimer *m_modificationTimer = nullptr; // child
    int m_modalDepth = 0;
    int m_fullReplots = 0;
    int m_layerReplots = 0;
    QList<std::function<void()>> m_deferred;
};
