#pragma once

#include <QList>
#include <QUuid>

#include <functional>

class FloatingWindow;
class QWidget;

// The table from window kind to the content a window of that kind shows:
// one row per kind, open to registration, so each part of the system adds
// the rows of its own windows. A kind without a row opens nothing, like a
// kind without content.
//
// A row's parts:
// - lookup (per-object kinds): the model object the uuid names, or null.
// - builder: the content, a child of the window, bound to the object the
//   lookup gave (null for fixed-view kinds); it makes the content's
//   connections to the window's request slots. May return null (nothing is
//   shown).
// - binder (per-object kinds): gives an existing content another object.
//   Without a binder, rebinding builds a new content that replaces the old
//   one (which goes by deleteLater).
// - siblings (per-object kinds): the uuids of the model's list that holds
//   the object uuid names, in the model's order; empty when not found.
// - shown: called each time the window shows the content (e.g. to reset a
//   wizard to its first page).
//
// Thread: GUI thread only.
class ContentFactory
{
public:
    using Lookup = std::function<void *(FloatingWindow *window, const QUuid &uuid)>;
    using Builder = std::function<QWidget *(FloatingWindow *window, void *object)>;
    using Binder = std::function<void(QWidget *content, void *object)>;
    using Siblings = std::function<QList<QUuid>(FloatingWindow *window, const QUuid &uuid)>;
    using Shown = std::function<void(QWidget *content)>;

    struct Row
    {
        Builder build;
        Lookup lookup;
        Binder bind;
        Siblings siblings;
        Shown shown;
    };

    // Adds or replaces the row of a kind.
    static void registerKind(int kind, Builder builder, Lookup lookup = {}, Binder binder = {},
                             Siblings siblings = {}, Shown shown = {});
    static void registerRow(int kind, const Row &row);
    // Removes a kind's row (its windows then open nothing).
    static void unregisterKind(int kind);
    // The row of a kind, or null. The table starts with the rows of the
    // contents that exist (StandardContents).
    static const Row *row(int kind);
};
