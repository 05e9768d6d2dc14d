#pragma once

#include "logic/ui/indicatorsettings.h"
#include "logic/ui/iosettings.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class AppProperties;
class DashboardWidget;
class Logger;
class QGridLayout;
class QTabWidget;
class QTimer;
class ShowData;

// The logic program's main widget: a back-end show document and its
// front-end mirror in one process, joined by direct calls, with the logic
// module on and the back end's status copied to the mirror every 100 ms.
//
// With a show file "io.kx" in the given folder it runs that show: only its
// dashboard, not editable. Without one (or when the file is not a show) it
// is an editor: a File menu and the tabs "Dashboard", "IO Setup" and
// "Indicator Setup".
//
// Space in any window of the program stops the show (ShowStopKey): its
// logic and dashboard buttons can start cues and moves.
//
// Thread: GUI thread; both documents live here.
class LogicWidget : public QWidget
{
    Q_OBJECT
public:
    // Status transfer period (ms).
    static constexpr int StatusInterval = 100;

    // folder: where "io.kx" lives; empty means the program's folder.
    explicit LogicWidget(QWidget *parent = nullptr, const QString &folder = QString());
    ~LogicWidget() override;

    ShowData *backEnd() const { return m_backEnd; }
    ShowData *mirror() const { return m_mirror; }
    DashboardWidget *dashboard() const { return m_dashboard; }
    QTabWidget *tabs() const { return m_tabWidget; }
    IOSettings *ioSettings() const { return m_ioSettings; }
    IndicatorSettings *indicatorSettings() const { return m_indicatorSettings; }
    bool runMode() const { return m_runMode; }
    QString showFilePath() const;

    // File > New and Open: a show changed since it was last saved or loaded
    // is replaced only after the save question (SaveQuestion).
    void newShow();
    void openShow();
    void saveShow();
    void saveShowAs();

private:
    void transferStatus();
    void buildRunMode();
    void buildEditorMode();
    void initializeDashboard(bool edition);
    void storeDashboardPage();
    // Before the save question: a page with unstored edits is stored into
    // the project, so that the question sees (and a Yes saves) them.
    void storeEditedDashboardPage();

    QGridLayout *m_layout = nullptr;
    QWidget *m_menuWidget = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    AppProperties *m_properties = nullptr;
    ShowData *m_backEnd = nullptr;
    ShowData *m_mirror = nullptr;
    Logger *m_logger = nullptr;
    QTimer *m_statusTimer = nullptr;
    DashboardWidget *m_dashboard = nullptr;
    // Top-level editor windows: deleted by this widget before the documents
    // they point into.
    QPointer<IOSettings> m_ioSettings;
    QPointer<IndicatorSettings> m_indicatorSettings;
    QString m_folder;
    bool m_runMode = false;
};
