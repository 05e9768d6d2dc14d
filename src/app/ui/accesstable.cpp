/*
 * Shows the users of a bound Access as table rows and writes edits back to it. setAccess fills the
 * rows and connects both directions: signals of the Access add, remove and relock rows, while
 * changed cells and type boxes go to setUserProperty. After an edit the row is drawn again from
 * the stored user, so a refused change disappears. m_updating is raised while the table changes
 * itself, so that its own changes are not taken for edits. Rows are found by the user id in the
 * vertical header, because row numbers shift when a row is removed.
 */
#include "app/ui/accesstable.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace {
const QString kPasswordMask = QStringLiteral("***");

// Password cells: a masked editor that starts empty, so the mask text is
// never taken for a password and what is typed is never shown.
class PasswordDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setEchoMode(QLineEdit::Password);
        editor->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        return editor;
    }
    // The base class would load the cell's text into the editor; doing nothing here leaves the
    // line edit empty.
    void setEditorData(QWidget *, const QModelIndex &) const override {}
};

// Order of the entries in the type boxes. NoAccess is first, so a new box stands on it until
// showUser selects the user's type.
const Access::AccessType kTypeOrder[] = {Access::NoAccess,     Access::Viewer,     Access::Operator,
                                         Access::Rigger,       Access::Programmer, Access::Designer,
                                         Access::Administrator};
} // namespace

AccessTable::AccessTable(QWidget *parent) : QTableWidget(parent)
{
    // Each column is appended at the end, so the titles must stay in the order of the Column enum:
    // 0 username, 1 password, 2 type.
    for (const QString &title : {tr("Username"), tr("Password"), tr("Type")}) {
        const int column = columnCount();
        insertColumn(column);
        setHorizontalHeaderItem(column, new QTableWidgetItem(title));
        setColumnWidth(column, 200);
    }
    setItemDelegateForColumn(PasswordColumn, new PasswordDelegate(this));
}

// False without a bound Access, and also after it was destroyed, because the QPointer then reads
// as null.
bool AccessTable::isAdministrator() const
{
    return m_access && m_access->accessType() == Access::Administrator;
}

void AccessTable::setAccess(Access *access)
{
    if (m_access)
        disconnect(m_access, nullptr, this, nullptr);
    // Removed here because it is connected again below: without this a second call would make each
    // cell edit run the slot twice.
    disconnect(this, &QTableWidget::itemChanged, this, &AccessTable::itemTargetChanged);
    m_access = access;
    if (!access)
        return;
    fillRows();
    connect(access, &Access::loggedInStatus, this, &AccessTable::permissionsChanged);
    connect(this, &QTableWidget::itemChanged, this, &AccessTable::itemTargetChanged);
    connect(access, &Access::userAdded, this, &AccessTable::userAdded);
    connect(access, &Access::userRemoved, this, &AccessTable::userRemoved);
}

void AccessTable::fillRows()
{
    if (!m_access)
        return;
    const QList<Access::UserAccess> users = m_access->userList();
    for (const Access::UserAccess &user : users)
        addRow(user);
}

// Linear search over the header items; -1 when no row carries the id.
int AccessTable::rowForUser(int id) const
{
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem *header = verticalHeaderItem(row);
        if (header && header->data(Qt::UserRole).toInt() == id)
            return row;
    }
    return -1;
}

QComboBox *AccessTable::typeBox(int row) const
{
    return qobject_cast<QComboBox *>(cellWidget(row, TypeColumn));
}

void AccessTable::userAdded(Access::UserAccess *user)
{
    Access::UserAccess copy;
    // The pointer may come from a queued signal, so it is not dereferenced here. userSnapshot
    // fills the copy, and when it returns false no row is added.
    if (m_access && m_access->userSnapshot(user, &copy))
        addRow(copy);
}

// A user that has a row already (filled while its queued signal was on the
// way) only gets its row refreshed.
void AccessTable::addRow(const Access::UserAccess &user)
{
    if (rowForUser(user.uuid) >= 0) {
        showUser(user);
        return;
    }
    const bool editable = isAdministrator();
    m_updating = true;
    const int row = rowCount();
    insertRow(row);
    auto *header = new QTableWidgetItem;
    header->setData(Qt::UserRole, user.uuid);
    setVerticalHeaderItem(row, header);

    auto *box = new QComboBox;
    for (Access::AccessType type : kTypeOrder)
        box->addItem(Access::accessTypeText(type), Access::accessTypeName(type));
    // itemComboBoxChanged receives only an index, so the box itself carries the user id. It stays
    // right when rows above are removed.
    box->setProperty("uuid", user.uuid);
    box->setCurrentIndex(0);
    box->setEnabled(editable);
    connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &AccessTable::itemComboBoxChanged);
    setCellWidget(row, TypeColumn, box);

    for (int column : {UsernameColumn, PasswordColumn}) {
        auto *item = new QTableWidgetItem;
        item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
        setItem(row, column, item);
    }
    m_updating = false;
    // Comes last because showUser finds the row through its header item and fills only cells that
    // exist.
    showUser(user);
}

void AccessTable::setUserInformation(Access::UserAccess *user)
{
    Access::UserAccess copy;
    if (m_access && m_access->userSnapshot(user, &copy))
        showUser(copy);
}

void AccessTable::showUser(const Access::UserAccess &user)
{
    const int row = rowForUser(user.uuid);
    if (row < 0)
        return;
    // The earlier value is restored at the end instead of plain false, so a caller that had raised
    // the flag keeps it.
    const bool wasUpdating = m_updating;
    m_updating = true;
    if (QTableWidgetItem *name = item(row, UsernameColumn))
        name->setText(user.username);
    if (QTableWidgetItem *password = item(row, PasswordColumn))
        password->setText(kPasswordMask);
    if (QComboBox *box = typeBox(row)) {
        // Matched by type name, not by the shown text. A type without an entry leaves the box as
        // it was.
        const int index = box->findData(Access::accessTypeName(user.type), Qt::UserRole, Qt::MatchExactly);
        if (index >= 0)
            box->setCurrentIndex(index);
    }
    m_updating = wasUpdating;
}

void AccessTable::permissionsChanged(Access::AccessType)
{
    // The signal's argument is ignored; the level is read from the bound Access at this moment.
    const bool editable = isAdministrator();
    // Changing an item's flags also emits itemChanged, so without m_updating a login would look
    // like an edit of each name and password cell.
    m_updating = true;
    for (int row = 0; row < rowCount(); ++row) {
        if (QComboBox *box = typeBox(row))
            box->setEnabled(editable);
        for (int column : {UsernameColumn, PasswordColumn}) {
            if (QTableWidgetItem *cell = item(row, column))
                cell->setFlags(editable ? cell->flags() | Qt::ItemIsEditable
                                        : cell->flags() & ~Qt::ItemIsEditable);
        }
    }
    m_updating = false;
}

// Shows what the `Access` stored for the user: undoes a refused edit and
// masks a password that was just typed.
void AccessTable::showStored(int id)
{
    if (!m_access)
        return;
    // Called for its return value, the stored user, which is then shown through a snapshot.
    Access::UserAccess *stored = m_access->setUserProperty(id, QString(), QString());
    setUserInformation(stored);
}

void AccessTable::itemTargetChanged(QTableWidgetItem *changed)
{
    if (m_updating || !m_access || !changed)
        return;
    const int row = changed->row();
    const int column = changed->column();
    const QTableWidgetItem *header = verticalHeaderItem(row);
    if (!header || (column != UsernameColumn && column != PasswordColumn))
        return;
    const int id = header->data(Qt::UserRole).toInt();
    m_updating = true;
    // An administrator's own cells are editable by their flags, so the own id has to be turned
    // away here. In that case only the message appears, and showStored below puts the old content
    // back.
    if (id == m_access->currentUserId() || !isAdministrator()) {
        m_access->showCannotChangeCurrentUserMessage();
    } else {
        const QString property =
            column == UsernameColumn ? QStringLiteral("username") : QStringLiteral("password");
        m_access->setUserProperty(id, property, changed->text());
    }
    m_updating = false;
    showStored(id);
}

void AccessTable::itemComboBoxChanged(int)
{
    // The user is taken from the sending box, so this works only as the slot of a combo box.
    auto *box = qobject_cast<QComboBox *>(sender());
    if (m_updating || !m_access || !box)
        return;
    const int id = box->property("uuid").toInt();
    m_updating = true;
    if (id == m_access->currentUserId() || !isAdministrator())
        m_access->showCannotChangeCurrentUserMessage();
    else
        m_access->setUserProperty(id, QStringLiteral("type"), box->currentData().toString());
    m_updating = false;
    showStored(id);
}

void AccessTable::addNewUser()
{
    if (!m_access)
        return;
    if (!isAdministrator()) {
        m_access->showCannotChangeCurrentUserMessage();
        return;
    }
    // No row is made here; the userAdded slot does that.
    m_access->addUser(QStringLiteral("Username"));
}

QList<int> AccessTable::selectedUserIds() const
{
    QList<int> ids;
    const QModelIndexList cells = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    for (const QModelIndex &cell : cells) {
        const QTableWidgetItem *header = verticalHeaderItem(cell.row());
        if (!header)
            continue;
        const int id = header->data(Qt::UserRole).toInt();
        // A user counts once however many cells are selected: cells (0,0), (0,1) and (2,0) give
        // the ids of rows 0 and 2.
        if (!ids.contains(id))
            ids << id;
    }
    return ids;
}

void AccessTable::forSelectedUsers(void (Access::*action)(int))
{
    if (!m_access)
        return;
    if (!isAdministrator()) {
        m_access->showCannotChangeCurrentUserMessage();
        return;
    }
    // Collected before the loop, because removing a user can take away its row and with it part of
    // the selection.
    const QList<int> ids = selectedUserIds();
    for (int id : ids) {
        // Checked on each pass, because the Access may be destroyed while a message or an action
        // runs.
        if (!m_access)
            return;
        if (id == m_access->currentUserId())
            m_access->showCannotChangeCurrentUserMessage();
        else
            (m_access->*action)(id);
    }
}

void AccessTable::deleteSelectedUsers()
{
    forSelectedUsers(&Access::removeUser);
}

void AccessTable::revokeSelectedUsbKeys()
{
    forSelectedUsers(&Access::revokeUsbKey);
}

// Removing the row also deletes its header item, cells and type box. An id without a row changes
// nothing.
void AccessTable::userRemoved(int uuid)
{
    m_updating = true;
    const int row = rowForUser(uuid);
    if (row >= 0)
        removeRow(row);
    m_updating = false;
}
