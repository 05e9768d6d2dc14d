#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class Items;
class QTabWidget;
class ShowSettings;
class TimeCue;
class TimeCueBuilder;
class TimeCueStoreWidget;
class WindowConfig;

namespace Ui {
class TimeCueComboWidget;
}

// The tree-cue creator: the top-cue page as the "List" tab (no close
// button) and one tree-cue builder tab per open request, appended at the
// end without changing the current tab; the same cue opened twice gives two
// tabs. Tab titles are the cue's name when the tab opens and do not follow
// renames. A cue the page reports removed or no longer a top cue closes
// every tab of it.
//
// Invariant: tab i + 1 shows builders()[i], which edits the top cue
// openStores()[i]. A closed tab's builder is deleted by the event loop.
//
// Thread: GUI thread.
class TimeCueComboWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit TimeCueComboWidget(QWidget *parent = nullptr);
    ~TimeCueComboWidget() override;

    // Binds the list page; called once.
    void setTimeCue(Items *items, TimeCue *timeCue, ShowSettings *showSettings, int darkTheme,
                    WindowConfig *windowConfig);

    QTabWidget *tabWidget() const;
    TimeCueStoreWidget *listPage() const { return m_listPage; }
    QList<TimeCueBuilder *> builders() const { return m_builders; }
    QList<QUuid> openStores() const { return m_openStores; }

public slots:
    void openTimeCue(QUuid uuid);
    // Closes builder tab index (1 and up); the "List" tab stays.
    void closeTab(int index);
    void closeTimeCue(QUuid uuid);

private:
    Ui::TimeCueComboWidget *ui;
    Items *m_items = nullptr;               // not owned
    TimeCue *m_timeCue = nullptr;           // not owned
    ShowSettings *m_showSettings = nullptr; // not owned
    WindowConfig *m_windowConfig = nullptr; // not owned
    int m_darkTheme = 0;
    TimeCueStoreWidget *m_listPage = nullptr; // child
    QList<TimeCueBuilder *> m_builders;       // children, in tab order
    QList<QUuid> m_openStores;                // per builder
};
