/*
 * Connects a properties panel and a pair of add and remove buttons to parameter 0 of the edited
 * element. The panel is one widget for the dialog's whole life: it moves in and out of tab 1 as
 * the parameter is added or removed, and is reloaded when the user switches between shared and
 * exclusive properties. Edits in the panel and the options reach the element through
 * updateElement, which both Apply and OK run. A subclass must call setupFrame before any of this,
 * since the slots use the tabs and panel without checking them.
 */
#include "dashboard/ui/dbvsingleparametereditor.h"

#include "core/prompt.h"
#include "dashboard/dataparameter.h"
#include "dashboard/dbvdatamanager.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/propertieswidget.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>

DbvSingleParameterEditor::DbvSingleParameterEditor(DbvDashboardElement *element, int pageSet, QWidget *parent)
    : QDialog(parent), m_element(element), m_pageSet(pageSet)
{
}

DbvSingleParameterEditor::~DbvSingleParameterEditor() = default;

// Only Apply is connected here, so the button box must contain one; OK gets to updateElement
// through accept.
void DbvSingleParameterEditor::setupFrame(QTabWidget *tabs, QDialogButtonBox *buttons)
{
    m_tabs = tabs;
    connect(buttons->button(QDialogButtonBox::Apply), &QAbstractButton::clicked, this,
            &DbvSingleParameterEditor::updateElement);

    buildCorner(this, tabs, &m_addButton, &m_removeButton);
    connect(m_addButton, &QToolButton::clicked, this, &DbvSingleParameterEditor::newParameter);
    connect(m_removeButton, &QToolButton::clicked, this, &DbvSingleParameterEditor::removeParameter);

    m_properties = new PropertiesWidget(this);
    // The panel is a child of the dialog but in no tab yet; unhidden, it would appear on top of
    // the form. It stays hidden when the element has no parameter.
    m_properties->hide();
    connect(m_properties, &PropertiesWidget::connectProperties, this,
            &DbvSingleParameterEditor::connectProperties);

    if (const DbvDashboardElement::ParameterPtr parameter = m_element ? m_element->parameter(0) : nullptr) {
        // Mode 2 stands for a parameter that uses its connected configuration, 3 for one that has
        // such a configuration but uses its exclusive one, and 4 for one that has none. The
        // configuration in use is the one loaded.
        if (parameter->isConnected()) {
            m_properties->setConnectionMode(2);
            m_properties->loadConfig(parameter->connectedConfig());
        } else {
            m_properties->setConnectionMode(parameter->connectedConfig() ? 3 : 4);
            m_properties->loadConfig(parameter->exclusiveConfig());
        }
        m_properties->setPageSet(m_pageSet);
        showParameter(parameter->displayLabel());
    }
    setMinimumSize(600, 400);
}

void DbvSingleParameterEditor::buildCorner(QWidget *dialog, QTabWidget *tabs, QToolButton **add,
                                           QToolButton **remove)
{
    auto *corner = new QWidget(dialog);
    auto *layout = new QHBoxLayout(corner);
    layout->setContentsMargins(0, 0, 0, 0);
    // Buttons join the layout in the order they are made, so remove stands to the left of add.
    auto makeButton = [corner, layout](const QString &icon, const QString &tip) {
        auto *button = new QToolButton(corner);
        button->setCursor(Qt::ArrowCursor);
        button->setAutoRaise(true);
        button->setIconSize(QSize(25, 25));
        button->setIcon(QIcon(QPixmap(icon)));
        button->setToolTip(tip);
        layout->addWidget(button);
        return button;
    };
    *remove = makeButton(QStringLiteral(":/editor/minus.xpm"), tr("Remove parameter"));
    *add = makeButton(QStringLiteral(":/editor/plus.xpm"), tr("Add parameter"));
    corner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    tabs->setCornerWidget(corner, Qt::TopRightCorner);
    (*remove)->hide();
    // The lambda copies the button pointer itself, because the caller's variable behind the double
    // pointer need not outlive this call.
    QToolButton *removeButton = *remove;
    // Remove is shown on the parameter tab and hidden on tab 0, or at index -1 when no tab is
    // left. With the button as context object the connection ends when it is deleted.
    connect(tabs, &QTabWidget::currentChanged, removeButton,
            [removeButton](int index) { removeButton->setVisible(index > 0); });
}

void DbvSingleParameterEditor::showParameter(const QString &title)
{
    m_properties->show();
    m_tabs->insertTab(1, m_properties, title);
}

void DbvSingleParameterEditor::accept()
{
    updateElement();
    QDialog::accept();
}

void DbvSingleParameterEditor::updateElement()
{
    // The weak pointer is null once the element has been deleted; OK then merely closes the
    // dialog.
    if (!m_element)
        return;
    writeOptions();
    const DbvDashboardElement::ParameterPtr parameter = m_element->parameter(0);
    if (parameter && !m_properties->isConnected()) {
        // The edited values are copied into the exclusive configuration before the parameter is
        // switched to it, so it never runs on the outdated ones. With shared properties neither
        // step happens.
        m_properties->applyConfig(parameter->exclusiveConfig());
        parameter->disconnectConfig();
    }
}

// Changes only what the panel shows: it is reloaded from the chosen configuration, while the
// parameter itself stays as it is until updateElement runs.
void DbvSingleParameterEditor::connectProperties(bool connected)
{
    const DbvDashboardElement::ParameterPtr parameter = m_element ? m_element->parameter(0) : nullptr;
    if (!parameter)
        return;
    if (connected) {
        m_properties->setConnectionMode(2);
        m_properties->loadConfig(parameter->connectedConfig());
    } else {
        m_properties->setConnectionMode(3);
        m_properties->loadConfig(parameter->exclusiveConfig());
    }
    m_properties->setPageSet(m_pageSet);
}

// A text that parses as a uuid wins over any label and is returned even if the data manager holds
// no such parameter. Labels must match exactly, including case and spaces: trimming applies to the
// uuid attempt alone, so " Speed" does not find "Speed". A null uuid means nothing was found.
QUuid DbvSingleParameterEditor::parameterNamed(DbvDashboardElement *element, const QString &text)
{
    const QUuid uuid(text.trimmed());
    if (!uuid.isNull())
        return uuid;
    DbvCanvas *board = element ? element->board() : nullptr;
    const QSharedPointer<DbvDataManager> manager = board ? board->dataManager() : nullptr;
    if (!manager)
        return QUuid();
    QList<QSharedPointer<DataParameter>> named;
    const auto parameters = manager->parameters();
    for (const QSharedPointer<DataParameter> &parameter : parameters) {
        if (parameter && parameter->label() == text)
            named << parameter;
    }
    if (named.isEmpty())
        return QUuid();
    // Equal labels: the order of their uuids decides, so the choice is the
    // same on every station.
    std::sort(named.begin(), named.end(), [](const auto &a, const auto &b) {
        return a->label() != b->label() ? a->label() < b->label()
                                        : a->uuid().toString() < b->uuid().toString();
    });
    return named.first()->uuid();
}

bool DbvSingleParameterEditor::bindAskedParameter(QWidget *dialog, DbvDashboardElement *element)
{
    bool accepted = false;
    const QString text = Prompt::instance()->text(dialog, tr("Parameter Label"), tr("Parameter Label"),
                                                  Prompt::Echo::Normal, QString(), &accepted);
    // Cancelling or an empty answer ends quietly; the warning below is for a text that names
    // nothing.
    if (!accepted || text.isEmpty() || !element)
        return false;
    const QUuid uuid = parameterNamed(element, text);
    if (uuid.isNull()) {
        Prompt::instance()->message(
            dialog, Prompt::Icon::Warning, tr("Parameter Label"),
            tr("No parameter has the uuid or label \"%1\"; the element is unchanged.").arg(text));
        return false;
    }
    // A parameter the data manager holds comes with its label and unit.
    DbvCanvas *board = element->board();
    const QSharedPointer<DataParameter> data =
        board && board->dataManager() ? board->dataManager()->parameter(uuid) : nullptr;
    // A uuid unknown to the data manager is still bound, by the uuid alone.
    if (data)
        element->parameterFor(data);
    else
        element->parameterFor(uuid);
    return true;
}

void DbvSingleParameterEditor::newParameter()
{
    if (!m_element || !bindAskedParameter(this, m_element))
        return;
    // Read again after binding, since slot 0 may now hold a different parameter object.
    if (const DbvDashboardElement::ParameterPtr parameter = m_element->parameter(0)) {
        m_properties->setConnectionMode(4);
        m_properties->setPageSet(m_pageSet);
        m_properties->loadConfig(parameter->exclusiveConfig());
        // The tab is removed and inserted anew so that its title becomes the new parameter's
        // label. QTabWidget does not delete a removed page, so the same panel is reused.
        const int old = m_tabs->indexOf(m_properties);
        if (old >= 0)
            m_tabs->removeTab(old);
        showParameter(parameter->displayLabel());
    }
}

// Takes effect on the element immediately, so Cancel does not bring the parameter back. The panel
// survives outside the tabs, ready for newParameter; with no parameter tab the index is -1 and
// nothing is removed.
void DbvSingleParameterEditor::removeParameter()
{
    if (!m_element)
        return;
    m_element->removeParameter(0);
    const int index = m_tabs->indexOf(m_properties);
    if (index >= 0)
        m_tabs->removeTab(index);
}
