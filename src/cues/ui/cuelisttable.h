#pragma once

#include <QIcon>
#include <QList>
#include <QTableWidget>
#include <QUuid>

// The common part of the cue list tables (time-cue stores, timeline stores,
// top cues): one "Name" column 400 px wide, one row per listed object. A
// row's vertical header item carries the row icon and the object's uuid
// (16 RFC 4122 bytes, Qt::UserRole); rows are found only by that uuid,
// never by position. The name cell is edited in place.
//
// The table changes nothing locally: the derived tables send every action
// as a command and redraw from the mirror's signals. While the table
// writes its own cells, updating() is true, so that the itemChanged those
// writes cause sends no rename.
//
// Thread: GUI thread.
class CueListTable : public QTableWidget
{
    Q_OBJECT
public:
    static constexpr int NameAlignment = Qt::AlignLeft | Qt::AlignVCenter; // 129

    explicit CueListTable(QWidget *parent = nullptr);

    bool updating() const { return m_updating; }
    // The first row from the top whose header carries uuid, or -1.
    int rowOfUuid(const QUuid &uuid) const;
    // The uuid of a row's header; null for a row without one.
    QUuid uuidOfRow(int row) const;
    // The uuids of the rows of the selected cells, in the order the
    // selection model returns the cells, each once.
    QList<QUuid> selectedUuids() const;

protected:
    // Appends a row for uuid with an empty name cell; returns its index.
    int appendUuidRow(const QUuid &uuid);
    // Writes the name cell of a row under the updating guard.
    void writeName(int row, const QString &name);
    // Removes the row of uuid when there is one.
    void removeUuidRow(const QUuid &uuid);

    class Writing
    {
    public:
        explicit Writing(CueListTable *table) : m_table(table), m_was(table->m_updating)
        {
            table->m_updating = true;
        }
        ~Writing() { m_table->m_updating = m_was; }
        Writing(const Writing &) = delete;
        Writing &operator=(const Writing &) = delete;

    private:
        CueListTable *m_table;
        bool m_was;
    };

private:
    const QIcon m_icon; // ":/images/settings.png"
    bool m_updating = false;
};
