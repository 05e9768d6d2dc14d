#pragma once

#include <QJsonObject>

class DbvCanvas;
class DbvPage;

// The page operations between a stored dashboard page (a model object,
// DbvPage) and the board that shows it: the page's "page-elements" object
// written from the board's layout, and the board's elements created from
// it.
//
// Thread: GUI thread only (the board's).
namespace DbvPageOperations {

// The page's information ("page-info" form) with "elements": one object per
// dashboard element of the board's layout, in layout order, each with
// "name", "el-geo", "el-set" and "el-config". Other layout elements (the
// board's placeholder text) are never stored.
QJsonObject elementsJson(const DbvPage &page, DbvCanvas *canvas);
// Creates the elements of an "elements" array on the board, in array
// order. An entry without a string "name" or an "el-geo" object, or whose
// name no element kind is registered under, is skipped; later entries are
// still created.
void elementsFromJson(const QJsonObject &json, DbvCanvas *canvas);
// The page's "page-elements" becomes elementsJson of the board; the page
// then emits savingPage().
void save(DbvPage *page, DbvCanvas *canvas);
// elementsFromJson of the page's "page-elements" when that is an object.
void load(const DbvPage *page, DbvCanvas *canvas);

} // namespace DbvPageOperations
