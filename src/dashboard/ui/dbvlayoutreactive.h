#pragma once

#include <qcustomplot.h>

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QVector>

class DbvCanvas;
class DbvElementHighlightedRect;
class DbvElementResizeHandle;
class QAction;
class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QMouseEvent;
class QPropertyAnimation;
class QSettings;

// The grid of equal cells a dashboard page's elements sit on. It owns the
// elements, keeps each one's place in whole cells (column, row, width in
// columns, height in rows), gives each its pixel rectangle at every layout
// pass, and, while unlocked, lets the user move and resize elements by the
// mouse (snapping to cells, refusing overlaps), open an element's editor,
// close it, and place a dropped element type on a free cell.
//
// Cell arithmetic is done in doubles; each rectangle is rounded once to
// whole pixels (edges rounded, so neighbours keep equal gaps).
//
// An element occupies its cells from the moment it is placed, whether or
// not a layout pass has given it a rectangle yet; an element that is not
// visible leaves its cells free.
//
// Diagnostics: the function signature, then the message, on the debug
// output.
//
// Thread: GUI thread only.
class DbvLayoutReactive : public QCPLayout
{
    Q_OBJECT
    Q_PROPERTY(int rowCount READ rowCount)
    Q_PROPERTY(int columnCount READ columnCount)
    Q_PROPERTY(int columnSpacing READ columnSpacing WRITE setColumnSpacing)
    Q_PROPERTY(int rowSpacing READ rowSpacing WRITE setRowSpacing)
public:
    enum DragAction { daMoveElement = 0, daResizeElement = 1 };
    Q_ENUM(DragAction)

    // Largest row or column count: the cells grid is allocated per cell.
    static constexpr int MaxCount = 200;
    // Duration of the highlight's return to the element after a drag, ms.
    static constexpr int ReleaseAnimationMs = 100;

    // Made by the board with 24 rows and 24 columns; the board then makes it
    // the only element of its main layout.
    DbvLayoutReactive(DbvCanvas *board, int rowCount, int columnCount);
    // Deletes the context menu and every element.
    ~DbvLayoutReactive() override;

    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }
    // Ignored for n <= 0, n > MaxCount (with a diagnostic) or no change;
    // otherwise stored, and elements no longer inside the grid are deleted.
    void setRowCount(int n);
    void setColumnCount(int n);
    int rowSpacing() const { return m_rowSpacing; }
    void setRowSpacing(int spacing);
    int columnSpacing() const { return m_columnSpacing; }
    void setColumnSpacing(int spacing);
    int singleElementRows() const { return m_singleElementRows; }
    void setSingleElementRows(int rows) { m_singleElementRows = rows; }
    int singleElementColumns() const { return m_singleElementColumns; }
    void setSingleElementColumns(int columns) { m_singleElementColumns = columns; }
    QSizeF singleElementSize() const { return QSizeF(m_singleElementWidth, m_singleElementHeight); }
    double rowHeight() const { return m_rowHeight; }
    double columnWidth() const { return m_columnWidth; }

    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);
    bool isDragging() const { return m_dragging; }
    int dragIndex() const { return m_dragIndex; }
    DragAction dragAction() const { return m_dragAction; }
    DbvElementHighlightedRect *highlight() const { return m_highlight; }
    DbvElementResizeHandle *resizeHandle(int index) const { return m_handles.value(index); }

    // Places an element; a width or height below 0 stands for the element's
    // default span. The width and height shrink to the free cells beside
    // and below the start cell. True when the layout kept (and now owns)
    // the element; false when it was null, or did not fit the grid and was
    // deleted: the caller must not touch it then.
    bool addElement(QCPLayoutElement *element, int column, int row, int width, int height);
    // At the cell under a board position, with the default spans.
    bool addElementAt(QCPLayoutElement *element, const QPoint &position);
    // At a rectangle of cells (right and bottom inclusive).
    bool addElementInCells(QCPLayoutElement *element, const QRect &cells);
    // Deletes every element (each cleared first).
    void clearElements();

    // QCPLayout
    int elementCount() const override { return m_elements.size(); }
    QCPLayoutElement *elementAt(int index) const override;
    QCPLayoutElement *takeAt(int index) override;
    bool take(QCPLayoutElement *element) override;
    QList<QCPLayoutElement *> elements(bool recursive) const override;
    void simplify() override;
    double selectTest(const QPointF &pos, bool onlySelectable, QVariant *details = nullptr) const override;

    // Queries.
    QCPLayoutElement *elementAtPosition(const QPointF &position) const;
    QCPLayoutElement *elementAtCell(int column, int row) const;
    QCPLayoutElement *elementWithGeometry(int column, int row, int width, int height) const;
    int elementColumn(int index) const { return m_columns.value(index, -1); }
    int elementRow(int index) const { return m_rows.value(index, -1); }
    int elementWidth(int index) const { return m_widths.value(index, -1); }
    int elementHeight(int index) const { return m_heights.value(index, -1); }
    // The cell under a board position; false when it has none.
    bool cellAt(const QPointF &position, int *column, int *row) const;
    // The pixel rectangle a layout pass gives the cells (c, r, w, h).
    QRect cellRect(int column, int row, int width, int height) const;

    // Permissions; ignored for an index out of range. The handle flag takes
    // effect at the next unlock.
    void setResizeHandleShown(int index, bool shown);
    void setElementMovable(int index, bool movable);
    void setElementEditable(int index, bool editable);
    void setElementClosable(int index, bool closable);
    bool isResizeHandleShown(int index) const { return m_handleShown.value(index, false); }
    bool isElementMovable(int index) const { return m_movable.value(index, false); }
    bool isElementEditable(int index) const { return m_editable.value(index, false); }
    bool isElementClosable(int index) const { return m_closable.value(index, false); }

    // The page's "el-geo" record: integers "column", "row", "width",
    // "height" (-1 each for an index out of range).
    QJsonObject geometryToJson(int index) const;
    // Cells (right and bottom inclusive) from such a record; a member that
    // is not a number leaves left 0, top 0, right -1, bottom -1.
    static QRect geometryFromJson(const QJsonObject &json);
    void saveGeometry(int index, QSettings *settings) const;
    static QRect loadGeometry(QSettings *settings);

    // A new element type ("dbv/element") dragged over or dropped on the
    // board; the board has accepted the drag already.
    void dragMoveElement(QDragMoveEvent *event);
    void dropElement(QDropEvent *event);

    // The context menu (parentless, owned): "Edit", "Close".
    QMenu *contextMenu() const { return m_menu; }

signals:
    // At the end of every move or resize, and after a dropped element was
    // placed. Closing an element does not emit it.
    void pageModified();

public slots:
    void mousePress(QMouseEvent *event);
    void mouseMove(QMouseEvent *event);
    void mouseRelease(QMouseEvent *event);
    void mouseDoubleClick(QMouseEvent *event);

protected:
    void updateLayout() override;

private:
    // The element in the cell under a board position (null: none, or no cell there).
    QCPLayoutElement *elementUnder(const QPoint &position) const;
    void rebuildCells();
    bool isCellFree(int column, int row) const;
    bool handleHit(int index, const QPointF &position) const;
    void replotOverlay();
    void runContextMenu(int index, const QPoint &globalPosition);
    void openEditorOf(QCPLayoutElement *element);
    void deleteTaken(QCPLayoutElement *element);

    int m_rowCount;
    int m_columnCount;
    double m_rowHeight = 1.0;
    double m_columnWidth = 1.0;
    int m_rowSpacing = 4;
    int m_columnSpacing = 4;
    int m_singleElementRows = 0;
    int m_singleElementColumns = 0;
    double m_singleElementWidth = -1.0;
    double m_singleElementHeight = -1.0;
    bool m_locked = false;
    bool m_dragging = false;
    DragAction m_dragAction = daMoveElement;
    int m_dragIndex = -1;
    QRect m_dragStartRect;
    QPoint m_pressPosition;
    DbvElementHighlightedRect *m_highlight = nullptr; // board's child
    QMenu *m_menu = nullptr;                          // owned
    QAction *m_editAction = nullptr;
    QAction *m_closeAction = nullptr;
    QList<QCPLayoutElement *> m_elements;         // owned
    QVector<QVector<QCPLayoutElement *>> m_cells; // [column][row]
    QList<DbvElementResizeHandle *> m_handles;    // owned
    QList<int> m_columns;
    QList<int> m_rows;
    QList<int> m_widths;
    QList<int> m_heights;
    QList<bool> m_handleShown;
    QList<bool> m_movable;
    QList<bool> m_editable;
    QList<bool> m_closable;
    DbvCanvas *m_board;
    QPointer<QPropertyAnimation> m_releaseAnimation;
};
