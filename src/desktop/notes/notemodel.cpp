/*
 * Shows a list of note pointers to Qt views, with the note fields as item roles. Reads and edits
 * go through isRow() to the note itself, and changes to the list are wrapped in the matching begin
 * and end calls so that attached views stay in step. Sorting is the exception: it rearranges the
 * pointers and announces changed data only. The list is not kept sorted by itself, so sort() has
 * to be called again after dates change or notes are added.
 */
#include "desktop/notes/notemodel.h"

#include "desktop/notes/notedata.h"

#include <algorithm>
#include <utility>
#include <vector>

NoteModel::NoteModel(QObject *parent) : QAbstractListModel(parent) {}

int NoteModel::rowCount(const QModelIndex &) const
{
    return m_notes.size();
}

// Looks at the row alone, so the index must come from this model.
bool NoteModel::isRow(const QModelIndex &index) const
{
    return index.isValid() && index.row() >= 0 && index.row() < m_notes.size();
}

QVariant NoteModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return QVariant();
    const NoteData *note = m_notes.at(index.row());
    switch (role) {
    case IdRole:
        return note->id();
    case FullTitleRole:
        return note->fullTitle();
    case CreationDateRole:
        return note->creationDate();
    case ModificationDateRole:
        return note->modificationDate();
    case DeletionDateRole:
        return note->deletionDate();
    case ContentRole:
        return note->content();
    case ScrollPositionRole:
        return note->scrollPosition();
    // Standard roles such as Qt::DisplayRole end here, so a delegate has to ask for the roles of
    // NoteRoles.
    default:
        return QVariant();
    }
}

bool NoteModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isRow(index))
        return false;
    // Writes into the shared NoteData, so other holders of the pointer see the edit too; the store
    // is not told.
    NoteData *note = m_notes.at(index.row());
    switch (role) {
    case IdRole:
        note->setId(value.toString());
        break;
    case FullTitleRole:
        note->setFullTitle(value.toString());
        break;
    case CreationDateRole:
        note->setCreationDate(value.toDateTime());
        break;
    case ModificationDateRole:
        note->setModificationDate(value.toDateTime());
        break;
    case DeletionDateRole:
        note->setDeletionDate(value.toDateTime());
        break;
    case ContentRole:
        note->setContent(value.toString());
        break;
    case ScrollPositionRole:
        note->setScrollPosition(value.toInt());
        break;
    default:
        return false;
    }
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags NoteModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren | Qt::ItemIsEditable;
}

void NoteModel::sort(int, Qt::SortOrder)
{
    // Each note's key once: comparing local date-times converts them to
    // epoch milliseconds at every comparison.
    std::vector<std::pair<qint64, NoteData *>> keyed;
    keyed.reserve(size_t(m_notes.size()));
    for (NoteData *note : qAsConst(m_notes))
        keyed.emplace_back(note->modificationMsecs(), note);
    // Stable, so notes with the same millisecond do not change places from one sort to the next.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const std::pair<qint64, NoteData *> &a, const std::pair<qint64, NoteData *> &b) {
                         // Greater first puts the newest on top: keys 100, 300, 200 end as 300,
                         // 200, 100.
                         return a.first > b.first;
                     });
    for (int i = 0; i < m_notes.size(); ++i)
        m_notes[i] = keyed[size_t(i)].second;
    // Persistent indexes, a view's selection among them, stay on their row number and may stand
    // for another note afterwards. The check keeps an empty list from asking for row -1.
    if (!m_notes.isEmpty())
        emit dataChanged(index(0), index(m_notes.size() - 1), {});
}

QModelIndex NoteModel::addNote(NoteData *note)
{
    const int row = m_notes.size();
    beginInsertRows(QModelIndex(), row, row);
    m_notes.append(note);
    endInsertRows();
    return index(row);
}

QModelIndex NoteModel::insertNote(NoteData *note, int row)
{
    // Must come before the clamp and the insert notification, as addNote() sends its own.
    if (row >= m_notes.size())
        return addNote(note);
    row = std::max(row, 0);
    beginInsertRows(QModelIndex(), row, row);
    m_notes.insert(row, note);
    endInsertRows();
    return index(row);
}

void NoteModel::addListNote(const QList<NoteData *> &notes)
{
    // An empty list would announce a last row before the first one, which beginInsertRows() does
    // not allow.
    if (notes.isEmpty())
        return;
    const int first = m_notes.size();
    // Both ends are inclusive: two notes added to three are rows 3 and 4.
    beginInsertRows(QModelIndex(), first, first + notes.size() - 1);
    m_notes.append(notes);
    endInsertRows();
}

NoteData *NoteModel::removeNote(const QModelIndex &index)
{
    if (!isRow(index))
        return nullptr;
    const int row = index.row();
    beginRemoveRows(QModelIndex(), row, row);
    // Taken out between the two calls; the note itself lives on and passes to the caller.
    NoteData *note = m_notes.takeAt(row);
    endRemoveRows();
    return note;
}

bool NoteModel::moveRow(const QModelIndex &sourceParent, int sourceRow, const QModelIndex &destinationParent,
                        int destinationRow)
{
    const int count = m_notes.size();
    if (sourceRow < 0 || sourceRow >= count || destinationRow < 0 || destinationRow >= count)
        return false;
    // The framework's destination is the row before which the moved row
    // lands, counted before the move: one past the target when moving down.
    const int before = destinationRow > sourceRow ? destinationRow + 1 : destinationRow;
    // Moving row 1 to 3 gives `before` 4. A row moved onto itself is refused by the framework, so
    // that case returns false.
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow, destinationParent, before))
        return false;
    // Unlike beginMoveRows(), QList::move() takes the final position, so destinationRow goes in
    // unchanged.
    m_notes.move(sourceRow, destinationRow);
    endMoveRows();
    return true;
}

void NoteModel::clearNotes()
{
    beginResetModel();
    m_notes.clear();
    endResetModel();
}

NoteData *NoteModel::getNote(const QModelIndex &index) const
{
    return isRow(index) ? m_notes.at(index.row()) : nullptr;
}
