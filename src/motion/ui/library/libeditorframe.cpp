/*
 * Keeps a form and the one library entry it edits in step, looking the form's fields up by object
 * name each time. bindEntry swaps the entry and calls refreshValues, which settingsChanged
 * triggers again on later changes. In the other direction, commitName and on_index_valueChanged
 * write to the entry or its library. m_refreshing separates the two directions, and the Previous
 * and Next slots commit pending text before asking for a sibling.
 */
#include "libeditorframe.h"

#include "motion/library/library.h"
#include "motion/library/onelib.h"

#include <QLineEdit>
#include <QSpinBox>

LibEditorFrame::LibEditorFrame(QWidget *parent) : QWidget(parent) {}

LibEditorFrame::~LibEditorFrame()
{
    // The name field loses the focus while QWidget's destructor closes the
    // frame, when this object is a LibEditorFrame no longer: its
    // editingFinished must not reach the frame's slot then.
    if (QLineEdit *name = nameField())
        disconnect(name, nullptr, this, nullptr);
}

Library *LibEditorFrame::library() const
{
    return m_entry ? qobject_cast<Library *>(m_entry->parent()) : nullptr;
}

QString LibEditorFrame::titlePrefix() const
{
    return m_entry ? QStringLiteral("Modify ") + m_entry->libTypeLabel() + QStringLiteral(" library ")
                   : QString();
}

QLineEdit *LibEditorFrame::nameField() const
{
    return findChild<QLineEdit *>(QStringLiteral("deviceName"));
}

QSpinBox *LibEditorFrame::indexField() const
{
    return findChild<QSpinBox *>(QStringLiteral("index"));
}

void LibEditorFrame::bindEntry(OneLib *entry)
{
    // Handles are kept because only the old entry's connections must go. The name field's
    // connection stays, as commitName reads m_entry when it runs.
    for (const QMetaObject::Connection &connection : qAsConst(m_entryConnections))
        disconnect(connection);
    m_entryConnections.clear();
    m_entry = entry;
    if (!entry)
        return;
    // Binding happens repeatedly on one form; without UniqueConnection each bind would add another
    // rename per finished edit.
    if (QLineEdit *name = nameField())
        connect(name, &QLineEdit::editingFinished, this, &LibEditorFrame::commitName, Qt::UniqueConnection);
    setWindowTitle(titlePrefix() + entry->name());
    m_entryConnections << connect(entry, &OneLib::settingsChanged, this, &LibEditorFrame::refreshValues);
    m_entryConnections << connect(entry, &QObject::destroyed, this, &QWidget::close);
    refreshValues();
    show();
    raise();
}

void LibEditorFrame::showText(QLineEdit *field, const QString &text, bool locked)
{
    if (!field)
        return;
    // setText moves the cursor and resets the modified flag, so equal text is left alone.
    if (field->text() != text)
        field->setText(text);
    field->setEnabled(!locked);
}

void LibEditorFrame::refreshValues()
{
    if (!m_entry)
        return;
    m_refreshing = true;
    const bool locked = m_entry->isLocked();
    showText(nameField(), m_entry->name(), locked);
    if (QSpinBox *index = indexField()) {
        Library *holder = library();
        // The spin box counts from one: list position 2 shows as 3. An entry not found gives -1 +
        // 1 = 0, as does a missing library.
        index->setValue(holder ? holder->libsOfType(m_entry->libType()).indexOf(m_entry.data()) + 1 : 0);
    }
    refreshOwnFields(locked);
    m_refreshing = false;
}

void LibEditorFrame::refreshOwnFields(bool) {}

void LibEditorFrame::commitOwnFields() {}

void LibEditorFrame::commitName()
{
    if (m_entry && nameField())
        m_entry->setName(nameField()->text());
}

void LibEditorFrame::on_index_valueChanged(int value)
{
    // setValue in refreshValues emits valueChanged synchronously; without this test, showing an
    // entry would move it.
    if (m_refreshing || !m_entry)
        return;
    if (Library *holder = library())
        holder->moveOneLib(m_entry->libType(), m_entry, -1, value - 1);
}

void LibEditorFrame::stepBy(int offset)
{
    if (!m_entry)
        return;
    if (QLineEdit *name = nameField())
        name->deselect();
    // Commits come before openSibling, since a receiver may bind another entry to this form.
    commitName();
    commitOwnFields();
    // The commit may have ended the entry (nothing else runs here, but the
    // pointer is guarded all the same).
    if (m_entry)
        emit openSibling(m_entry->uuid(), offset);
}

void LibEditorFrame::on_pushButtonPrevious_clicked()
{
    stepBy(-1);
}

void LibEditorFrame::on_pushButtonNext_clicked()
{
    stepBy(1);
}
