#pragma once

#include <QTreeWidget>

// The tree view of the parameter picker and the drag source of
// "dbv/dataparam": a Qt data stream (default version, big-endian) of a
// QStringList, a 32-bit count and for each string a 32-bit byte length and
// UTF-16BE code units, holding the Base64 uuid texts (user-role data of
// column 0) of the selected entries that are not hidden. Group entries
// carry no uuid and are skipped; the count is written even when it is 0.
// It accepts drags of its own format only and handles no drop.
//
// Thread: GUI thread only.
class ParametersListWidget : public QTreeWidget
{
    Q_OBJECT
public:
    static constexpr const char *MimeType = "dbv/dataparam";

    explicit ParametersListWidget(QWidget *parent = nullptr);

    // The uuid texts a drag of the current selection carries, in the order
    // the tree reports its selection.
    QStringList dragUuids() const;
    // Null when no entry that is not hidden is selected.
    QMimeData *dragMimeData() const;
    static QByteArray payload(const QStringList &uuidTexts);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;

private:
    QList<QTreeWidgetItem *> shownSelection() const;
};
