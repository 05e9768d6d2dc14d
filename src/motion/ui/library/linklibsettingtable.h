#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTableWidget>
#include <QUuid>

class LinkLib;
class ObjectLib;

// The table of the link templates of one object library entry: one row per
// template in the entry's order, a link type combo box (labels in type
// order, so the index is the type; property "uuid" with the template's uuid
// text) and seven number cells ('g', 6 digits): anchor x, y, z, end point
// x, y, z, offset (mm), link settings 0 to 6. A row finds its template
// through the 16 RFC 4122 bytes of the uuid in the user-role data of its
// vertical header item.
//
// Edits go to the templates at once. A number typed into a cell goes to
// every selected cell, each in the meaning of its own column (to the
// edited cell alone when it is outside the selection); a text that is no
// number (C locale) puts the stored value back. Typed text is read as the
// construct's link table reads it (TypedCellEdit). The table's own
// writing of cells and combo boxes is never taken as an edit (the update
// guard, kept raised through nested writes).
//
// Thread: GUI thread only.
class LinkLibSettingTable : public QTableWidget
{
    Q_OBJECT
public:
    enum Column { TypeColumn = 0, FirstValueColumn = 1, ColumnCount = 8 };

    explicit LinkLibSettingTable(QWidget *parent = nullptr);
    ~LinkLibSettingTable() override;

    // Shows the entry (not owned; null: no rows): rebuilds all rows and
    // replaces the four connections made for the entry shown before.
    void setObjectLib(ObjectLib *objectLib);
    ObjectLib *objectLib() const;
    void addAllLinks();
    // ObjectLib::newLink on the shown entry; its row comes with linkAdded.
    LinkLib *addNewLink();
    // Each template of the selected cells once, in selection order.
    void copySelected();
    void removeSelected();

    int rowOfUuid(const QUuid &uuid) const;
    int rowOfLink(const LinkLib *link) const;
    LinkLib *linkAtRow(int row) const;
    // Column 1 to 7: the value to the row's template as link setting
    // column - 1; then the row is written again.
    void applyValue(QTableWidgetItem *item, double value);

public slots:
    // Double-clicking a row header does nothing.
    void verticalConstructHeaderDoubleClicked(int row);
    void setLinkInformation(LinkLib *linklib);
    void linkAdded(ObjectLib *objectLib, LinkLib *linklib);
    void linkRemoved(ObjectLib *objectLib, QUuid uuid);
    void itemChanged(QTableWidgetItem *item);
    void itemComboBoxChanged(int index);

private:
    QList<LinkLib *> selectedLinks() const;

    QPointer<ObjectLib> m_objectLib;
    QMetaObject::Connection m_connections[4];
    bool m_updateGuard = false;
};
