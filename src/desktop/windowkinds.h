#pragma once

#include <QString>
#include <QVector>

// The fixed tables of the window kinds (the values of
// FloatingWindow::WidgetType, passed here as plain ints): string forms,
// window counts, per-object and content-less kinds, the order in which the
// window manager creates the windows, and the maps from a list window to
// the editor kinds it asks for and to the kinds it asks to close.
//
// Every function reads constant tables; any thread.
namespace WindowKinds {

// The value that stands for no kind, and its string form.
constexpr int NoKind = 32;

// "Widget" + the kind's name; "null" for 32, 64 (the keyboard, which is
// read back from "WidgetKeyboard") and any value outside 0..82 or 77.
QString name(int kind);
// The kind whose string form equals text exactly (case-sensitive, whole
// string); "WidgetKeyboard" gives 64; anything else, "null" included, 32.
int fromName(const QString &text);

// Whether the value is one of the 82 kinds (0..82 without 77).
bool isKind(int kind);
// Windows the window manager creates for the kind (0, 1 or 20).
int windowCount(int kind);
// Kinds that show one model object chosen by uuid.
bool isPerObject(int kind);
// Kinds whose window exists but whose factory builds nothing.
bool hasNoContent(int kind);

// The kinds of the 108 windows in creation order.
QVector<int> creationOrder();

// The editor kinds a list window of the kind asks for, in order (empty for
// kinds without an entry).
QVector<int> editorKinds(int sourceKind);
// The kind a window of the kind asks to close for a uuid, or NoKind.
int closeKind(int sourceKind);

} // namespace WindowKinds
