// The board's drag and drop: element kinds, data parameters and shared
// configurations dragged from the dashboard window's pickers.
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvdashboardelement.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/elementpickerwidget.h"
#include "dashboard/ui/elementregistry.h"

#include "platform/logcategories.h"

#include <QDataStream>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Keys shared with the drag sources. A drag may carry several of them; dropEvent() acts on one, by
// its own order of tests.
const QString kMimeElement = QStringLiteral("dbv/element");
const QString kMimeDataParam = QStringLiteral("dbv/dataparam");
const QString kMimeParamConfig = QStringLiteral("dbv/paramconfig");
const QString kMimeAlarmConfig = QStringLiteral("dbv/alarmconfig");

// A null mime object counts as unknown, so the drag handlers can pass event->mimeData() on
// unchecked.
bool dbvCanvasKnownFormat(const QMimeData *mime)
{
    return mime && (mime->hasFormat(kMimeElement) || mime->hasFormat(kMimeParamConfig) ||
                    mime->hasFormat(kMimeAlarmConfig) || mime->hasFormat(kMimeDataParam));
}

// Rounds halves away from zero, so 10.5 becomes 11 and -0.5 becomes -1, where a plain int cast
// would give 10 and 0.
QPoint dbvCanvasRounded(const QPointF &position)
{
    return QPoint(int(std::lround(position.x())), int(std::lround(position.y())));
}

} // namespace

// The drag handlers use m_layout and m_project without null checks of their own, so each must pass
// this test before it touches either.
bool DbvCanvas::hasLoadedPage() const
{
    return m_project && m_layout && m_project->loadedPage();
}

// Qt sends move and drop events to a widget only after it has accepted the enter event, so a
// refusal here ends the drag for the board.
void DbvCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    if (hasLoadedPage() && dbvCanvasKnownFormat(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DbvCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    // Tested again on each move, since the enter event's answer says nothing about the page loaded
    // now.
    if (!hasLoadedPage()) {
        event->ignore();
        return;
    }
    const QMimeData *mime = event->mimeData();
    if (mime && mime->hasFormat(kMimeElement)) {
        // Accepted before the layout is called, so whatever dragMoveElement() then does to the
        // event stands.
        event->acceptProposedAction();
        m_layout->dragMoveElement(event);
    } else if (dbvCanvasKnownFormat(mime)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void DbvCanvas::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void DbvCanvas::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    // Refused unless accepted below.
    event->setAccepted(false);
    if (!hasLoadedPage() || !mime)
        return;
    // The first matching format wins: element, then configuration, then parameters. Each handler
    // has to accept the event itself.
    if (mime->hasFormat(kMimeElement))
        m_layout->dropElement(event);
    else if (mime->hasFormat(kMimeParamConfig))
        dropParamConfig(event);
    else if (mime->hasFormat(kMimeDataParam))
        dropDataParameters(event);
}

// Adds a shared configuration to the element under the pointer. Unlike dropDataParameters() it
// creates no element: an empty spot, or a layout element of another type, makes the cast null and
// leaves the drop refused.
void DbvCanvas::dropParamConfig(QDropEvent *event)
{
    ModalGuard guard(this);
    auto *element = qobject_cast<DbvDashboardElement *>(m_layout->elementAtPosition(event->posF()));
    if (!element)
        return;
    QByteArray data = event->mimeData()->data(kMimeParamConfig);
    QDataStream stream(&data, QIODevice::ReadOnly);
    QString label;
    QString description;
    // The configuration travels as its lookup key, two strings read in the order the drag source
    // must write them: label, then description.
    stream >> label >> description;
    if (const DbvProject::ParamConfigPtr config = m_project->paramConfig(label, description))
        element->addParameter(config);
    m_modified = true;
    event->acceptProposedAction();
}

// Runs a modal picker and returns the chosen element name, or an empty string when the user
// cancels.
QString DbvCanvas::chooseElementKind(int kindFilter)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("dbvElementKindDialog"));
    dialog.setWindowTitle(tr("Element"));
    auto *box = new QVBoxLayout(&dialog);
    auto *picker = new ElementPickerWidget(&dialog, kindFilter);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    box->addWidget(picker);
    box->addWidget(buttons);
    // Shared by Ok and double-click. With nothing selected the dialog stays open, so an accepted
    // dialog had a selection.
    auto acceptChosen = [&dialog, picker] {
        if (!picker->selectedElement().isEmpty())
            dialog.accept();
    };
    connect(picker, &ElementPickerWidget::elementDoubleClicked, &dialog, acceptChosen);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, acceptChosen);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return picker->selectedElement();
}

// Adds the dragged parameters to the element under the pointer, or first asks for a kind and
// places a new element there. Every early return leaves the event refused, as dropEvent() set it.
void DbvCanvas::dropDataParameters(QDropEvent *event)
{
    // The dialog runs its own event loop: the board's elements stay until
    // the drop is done.
    ModalGuard guard(this);
    QByteArray data = event->mimeData()->data(kMimeDataParam);
    QDataStream stream(&data, QIODevice::ReadOnly);
    QStringList uuids;
    stream >> uuids;
    const QPoint position = dbvCanvasRounded(event->posF());

    auto *element = qobject_cast<DbvDashboardElement *>(m_layout->elementAtPosition(event->posF()));
    if (!element) {
        // The filter follows the number of parameters: two or more pass 3, one or an empty list
        // passes 2.
        const QString name = chooseElementKind(uuids.size() > 1 ? 3 : 2);
        if (name.isEmpty())
            return;
        element = ElementRegistry::create(name);
        if (!element)
            return;
        element->initializeElement(this);
        // The element goes on the cell under the pointer, and only when that
        // cell is free (the pointer may be on the rim of an element that
        // covers it).
        int column = -1;
        int row = -1;
        const bool inGrid = m_layout->cellAt(position, &column, &row);
        // The grid test comes first, so elementAtCell() is asked only about a cell that cellAt()
        // found.
        if (!inGrid || m_layout->elementAtCell(column, row)) {
            qCDebug(lcDashboard).noquote()
                << "void DbvCanvas::dropEvent(QDropEvent*)"
                << QStringLiteral("No room for \"%1\" at cell (%2, %3)").arg(name).arg(column).arg(row);
            // The layout has not taken the element yet, so it must be freed here; after
            // addElement() that would be a double delete.
            element->clearElement();
            delete element;
            return;
        }
        // The layout deletes an element it cannot place.
        if (!m_layout->addElement(element, column, row, -1, -1)) {
            qCDebug(lcDashboard).noquote()
                << "void DbvCanvas::dropEvent(QDropEvent*)"
                << QStringLiteral("No room for \"%1\" at cell (%2, %3)").arg(name).arg(column).arg(row);
            return;
        }
    }
    if (m_dataManager) {
        for (const QString &text : qAsConst(uuids)) {
            // Each uuid arrives as base64 text of its 16 raw bytes, 24 characters with padding.
            // Text that decodes to another length gives a null uuid.
            const QUuid uuid = QUuid::fromRfc4122(QByteArray::fromBase64(text.toLatin1()));
            // A uuid the manager does not know is skipped, and the rest are still added.
            if (const QSharedPointer<DataParameter> parameter = m_dataManager->parameter(uuid)) {
                element->addParameter(parameter);
                // checkModification() and loadRequestedPage() save the page while this flag is
                // set.
                m_modified = true;
            }
        }
    }
    event->acceptProposedAction();
}
