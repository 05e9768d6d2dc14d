#pragma once

#include "motion/library/onelib.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class Library;
class QLineEdit;
class QSpinBox;

// The frame every library entry editor is built on: it holds one entry at a
// time, fills the form's fields from it (refreshValues, run under the
// refreshing flag so that writing the index spin box moves nothing),
// commits the name field ("deviceName"), moves the entry within its kind's
// list through the index spin box ("index"), and steps to the previous or
// next entry ("pushButtonPrevious", "pushButtonNext") by asking its window
// (openSibling).
//
// A derived editor builds its form on itself in its constructor (so the
// slots below connect by object name), fills its own fields in
// refreshOwnFields and commits its own text fields in commitOwnFields. The
// name commit is no slot: not every form has a "deviceName" field (the
// object editor's name field is its own), and a form built on an editor
// looks for a field and signal for every slot named after one. The frame
// connects it to its name field itself when it binds an entry.
//
// setLib binds an entry: it drops the connections made for the entry shown
// before (so a change or the removal of that entry no longer refreshes or
// closes this editor), sets the window title once from the current name,
// follows the new entry's changes and closes the editor when the entry is
// destroyed. A locked entry disables the name field and the kind's own
// fields; the index spin box and Previous and Next stay usable.
//
// Thread: GUI thread only, like the library.
class LibEditorFrame : public QWidget
{
    Q_OBJECT
public:
    ~LibEditorFrame() override;

    OneLib *entry() const { return m_entry; }
    // The library holding the entry: the entry's parent.
    Library *library() const;
    bool isRefreshing() const { return m_refreshing; }
    // The title prefix of the entry's kind ("Modify Show library ").
    virtual QString titlePrefix() const;
    // Renames the entry to the text of the name field ("deviceName"), when
    // the form has one.
    void commitName();

signals:
    void openSibling(QUuid myUuid, int siblingOffset);

public slots:
    void refreshValues();
    void on_index_valueChanged(int value);
    void on_pushButtonPrevious_clicked();
    void on_pushButtonNext_clicked();

protected:
    explicit LibEditorFrame(QWidget *parent);

    // The frame's part of setLib (the kinds' setLib operations call it).
    void bindEntry(OneLib *entry);
    // Fills the kind's own fields; locked: the entry is locked.
    virtual void refreshOwnFields(bool locked);
    // Commits the kind's own text fields before a step (after the name).
    virtual void commitOwnFields();
    // Writes a text field only when its text differs, and enables it when
    // the entry is not locked.
    static void showText(QLineEdit *field, const QString &text, bool locked);

private:
    void stepBy(int offset);
    QLineEdit *nameField() const;
    QSpinBox *indexField() const;

    QPointer<OneLib> m_entry;
    QList<QMetaObject::Connection> m_entryConnections;
    bool m_refreshing = false;
};
