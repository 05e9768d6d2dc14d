#pragma once

#include <QListView>

class NoteWidgetDelegate;

// The note list of the notes window. Its item delegate is a
// NoteWidgetDelegate (given by the window); without one, the handlers below
// do only the list view's own work. GUI thread only.
//
// Model notifications start the delegate's animations and return at once:
// nothing here waits for an animation, so the model is never changed again
// from inside one of its own notifications.
class NoteView : public QListView
{
    Q_OBJECT

public:
    explicit NoteView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // A model reset also ends any animation: its rows are gone.
    void reset() override;

    // Selects the row (clearing the selection) and starts its insert
    // animation.
    void animateAddedRow(const QModelIndex &parent, int row);
    // While set (the search field holds text) rows come and go without
    // animation.
    void setSearching(bool searching);
    bool isSearching() const;
    // True while the note editor has the keyboard focus: the current row
    // takes the active selection colour.
    void setCurrentRowActive(bool isActive);

    NoteWidgetDelegate *noteDelegate() const;

signals:
    // A mouse press in the viewport below or between the rows.
    void viewportPressed();

public slots:
    // Connected by the window to its list model's signals of these names.
    void rowsAboutToBeMoved(const QModelIndex &sourceParent, int sourceStart, int sourceEnd,
                            const QModelIndex &destinationParent, int destinationRow);
    void rowsMoved(const QModelIndex &parent, int start, int end, const QModelIndex &destination, int row);

protected slots:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private slots:
    void init();

private:
    void connectCurrentRow();
    void connectDelegate();
    void updateRow(int row);
    int rowAtY(int y) const;

    bool m_isSearching = false;
    bool m_isMousePressed = false;
    bool m_initialised = false;
};
