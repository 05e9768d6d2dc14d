#pragma once

#include "dashboard/ui/dbvdashboardelement.h"

#include <QDialog>
#include <QPointer>

class PropertiesWidget;
class QDialogButtonBox;
class QTabWidget;
class QToolButton;

// The frame that the editors of the one-parameter element kinds share: tab
// 0 holds the kind's own options (its form), tab 1 one PropertiesWidget for
// parameter 0; "Add parameter" and "Remove parameter" in the tab widget's
// corner; OK / Cancel / Apply. Apply and OK write the kind's options
// (writeOptions, in the kind's setter order) and, when the "Shared" box is
// clear, the properties into the parameter's exclusive configuration, which
// then stays exclusive. Adding and removing change the element at once.
//
// The element is held weakly: the board's project may be replaced while
// the dialog runs its own loop, and Apply, OK or a parameter change on an
// element that is gone do nothing.
//
// Thread: GUI thread only.
class DbvSingleParameterEditor : public QDialog
{
    Q_OBJECT
public:
    ~DbvSingleParameterEditor() override;

    void accept() override;

    // Shared with the time plot editor. The "Add parameter" question: its
    // answer is a uuid text or the label of a parameter the board's data
    // manager holds (the first in label order); that parameter is bound
    // through the element's own rule. Any other text is refused with a
    // message and changes nothing. True when a parameter was bound.
    static bool bindAskedParameter(QWidget *dialog, DbvDashboardElement *element);
    // The corner of the tab widget: remove and add buttons (remove hidden).
    static void buildCorner(QWidget *dialog, QTabWidget *tabs, QToolButton **add, QToolButton **remove);

    // The combo box index of a stored value: none (-1) for a value outside
    // the items, so that Apply writes -1.
    static int itemIndex(int value, int count) { return value >= 0 && value < count ? value : -1; }

protected:
    DbvSingleParameterEditor(DbvDashboardElement *element, int pageSet, QWidget *parent);

    // Builds the frame on the form's tab widget and button box; called by
    // the kind's constructor after its form is set up and its options are
    // loaded.
    void setupFrame(QTabWidget *tabs, QDialogButtonBox *buttons);
    // Writes the kind's own options into the element (alive when called).
    virtual void writeOptions() = 0;

    QPointer<DbvDashboardElement> m_element;

private slots:
    void updateElement();
    void connectProperties(bool connected);
    void newParameter();
    void removeParameter();

private:
    void showParameter(const QString &title);
    static QUuid parameterNamed(DbvDashboardElement *element, const QString &text);

    int m_pageSet;
    QTabWidget *m_tabs = nullptr;
    PropertiesWidget *m_properties = nullptr;
    QToolButton *m_addButton = nullptr;
    QToolButton *m_removeButton = nullptr;
};
