#pragma once

#include <QAbstractListModel>
#include <QList>

class NoteData;

// List model over the notes window's notes, one row per note. Holds
// pointers only: clearing, removing and destroying the model never deletes
// a note (the window owns them). GUI thread only.
class NoteModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum NoteRoles {
        IdRole = Qt::UserRole + 1, // 257, string
        FullTitleRole,             // 258, string
        CreationDateRole,          // 259, date-time
        ModificationDateRole,      // 260, date-time
        DeletionDateRole,          // 261, date-time
        ContentRole,               // 262, string
        ScrollPositionRole         // 263, int
    };

    explicit NoteModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // One dataChanged for the row with the one role; false, and nothing
    // changed, for a bad index or role.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Newest modification date first; equal dates keep their order. Emits
    // one dataChanged over all rows (empty role list), no layout signals.
    // Both arguments are ignored.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QModelIndex addNote(NoteData *note);
    // A row at or past the count appends; a negative row inserts at 0.
    QModelIndex insertNote(NoteData *note, int row);
    // All notes in order, inside one insert notification.
    void addListNote(const QList<NoteData *> &notes);
    // The removed note, for the caller to free; null for a bad index.
    NoteData *removeNote(const QModelIndex &index);
    // Moves one row so that it ends at destinationRow. False, with no
    // signal, when either row is outside the list or the framework refuses
    // the move.
    bool moveRow(const QModelIndex &sourceParent, int sourceRow, const QModelIndex &destinationParent,
                 int destinationRow);
    // Empties the list inside a model reset; deletes no note.
    void clearNotes();
    NoteData *getNote(const QModelIndex &index) const;

private:
    bool isRow(const QModelIndex &index) const;

    QList<NoteData *> m_notes;
};
