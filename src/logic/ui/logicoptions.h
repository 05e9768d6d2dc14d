#pragma once

#include "logic/logic.h"

class QComboBox;
class QLineEdit;

// Helpers the condition and effect editors share: filling a choice list
// from a model option list and reading back what the user typed or chose.
// Thread: GUI thread.
class LogicOptions final
{
public:
    // Replaces the items with the (label, key) pairs in order, the key as
    // the user-role data, and selects the item whose data equals current
    // exactly (none, index -1, when no item does).
    static void fill(QComboBox *box, const Logic::Options &options, const QString &current);
    // The user-role data of the item at index; empty for no item.
    static QString keyAt(const QComboBox *box, int index);
    // The target an id item carries (its data is a target's text form);
    // the default target for text that is no JSON object.
    static Logic::TargetId targetAt(const QComboBox *box, int index);
    // The field's text read as a base-10 integer; false for anything else.
    static bool readNumber(const QLineEdit *field, int *value);
};
