#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class Items;
class QTabWidget;
class ShowSettings;
class SimpleCue;
class SimpleCueBuilder;
class SimpleCueTopCueWidget;
class WindowConfig;

namespace Ui {
class SimpleCueComboWidget;
}

// The tree-cue creator: the top-cue page as the "List" tab (no close
// button) and one tree-cue builder tab per open request, appended at the
// end without changing the current tab; the same cue opened twice gives two
// tabs. Tab titles are the cue's name when the tab opens and do not follow
// renames. A cue the page reports removed or no longer a top cue closes
// every tab of it.
//
// Invariant: tab i + 1 shows builders()[i], which edits the top cue
// openTopCues()[i]. A closed tab's builder is deleted by the event loop.
//
// Thread: GUI thread.
class SimpleCueComboWidget final : public QWidget
{
    Q_OBJECT
public:
    explicit SimpleCueComboWidget(QWidget *parent = nullptr);
    ~SimpleCueComboWidget() override;

    // Binds the list page; called once.
    void setSimpleCue(Items *items, SimpleCue *simpleCue, ShowSettings *showSettings, int darkTheme,
                      WindowConfig *windowConfig);

    QTabWidget *tabWidget() const;
    SimpleCueTopCueWidget *listPage() const { return m_listPage; }
    QList<SimpleCueBuilder *> builders() const { return m_builders; }
    QList<QUuid> openTopCues() const { return m_openTopCues; }

public slots:
    void openSimpleCue(QUuid uuid);
    // Closes builder tab index (1 and up); the "List" tab stays.
    void closeTab(int index);
    void closeSimpleCue(QUuid uuid);

private:
    Ui::SimpleCueComboWidget *ui;
    Items *m_items = nullptr;               // not owned
    SimpleCue *m_simpleCue = nullptr;       // not owned
    ShowSettings *m_showSettings = nullptr; // not owned
    WindowConfig *m_windowConfig = nullptr; // not owned
    int m_darkTheme = 0;
    SimpleCueTopCueWidget *m_listPage = nullptr; // child
    QList<SimpleCueBuilder *> m_builders;        // children, in tab order
    QList<QUuid> m_openTopCues;                  // per builder
};
