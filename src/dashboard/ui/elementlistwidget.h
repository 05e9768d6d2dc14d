#pragma once

#include <QListWidget>
#include <QPixmap>

// The list view of the element picker: single selection, 48-pixel icons,
// and the drag source of "dbv/element", whose payload is the UTF-8 name of
// the first selected kind and nothing else. It accepts drags of its own
// format only and handles no drop.
//
// Thread: GUI thread only.
class ElementListWidget : public QListWidget
{
    Q_OBJECT
public:
    static constexpr const char *MimeType = "dbv/element";

    explicit ElementListWidget(QWidget *parent = nullptr);

    // The payload a drag of the current selection carries; empty when
    // nothing is selected.
    QByteArray dragPayload() const;
    // The drag's MIME data; null when nothing is selected.
    QMimeData *dragMimeData() const;
    const QPixmap &dragPixmap() const { return m_dragPixmap; }

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;

private:
    QPixmap m_dragPixmap;
};
