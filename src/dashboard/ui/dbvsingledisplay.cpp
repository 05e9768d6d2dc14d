/*
 * Builds and lays out the three texts of an element that shows its parameter slot 0, and stores
 * its display options. A change of label or visibility goes through updateLabels, which empties
 * both grids and lets the subclass hook updateOrientation place the texts again. Layout passes
 * arrive in update, where the two other hooks run before and after the outer grid's own pass.
 * Before initializeElement the visibility setters just record their flags, so settings may be
 * loaded first.
 */
#include "dashboard/ui/dbvsingledisplay.h"

#include "dashboard/ui/dbvadjusttextelement.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvlayoutgrid.h"
#include "dashboard/ui/dbvlayoutreactive.h"

#include <QSettings>

namespace {

// Keys of the JSON form. The QSettings form spells its keys differently, so a key renamed here
// makes loadSettingsJson skip the values saved under the old name, while QSettings is unaffected.
const QString kDisplaySettings = QStringLiteral("display-settings");
const QString kValueVisible = QStringLiteral("value-visible");
const QString kHeaderVisible = QStringLiteral("header-visible");
const QString kTransparent = QStringLiteral("transparent-background");

// Takes a text out of the grid that holds it (nothing when another holds it).
void dbvTakeFrom(QCPLayoutGrid *grid, QCPLayoutElement *element)
{
    // The header and unit may sit in either grid, so updateLabels asks both; this check turns the
    // call on the wrong grid into a no-op. Taking detaches the element without deleting it.
    if (grid && element && element->layout() == grid)
        grid->take(element);
}

} // namespace

DbvSingleDisplay::DbvSingleDisplay(DbvCanvas *board) : DbvDashboardElement(board)
{
    setMargins(QMargins(2, 2, 2, 2));
    setSizeConstraintRect(scrOuterRect);
    setConfigKind(1);
}

DbvSingleDisplay::~DbvSingleDisplay()
{
    // An element deleted without clearElement (a layout that could not
    // place it) must not leave its texts on the board.
    DbvSingleDisplay::clearElement();
}

// An unchanged value returns early and spares the grids a rebuild. A changed one has the texts
// placed again at once, provided they exist.
void DbvSingleDisplay::setHeaderVisible(bool visible)
{
    if (m_headerVisible == visible)
        return;
    m_headerVisible = visible;
    updateLabels();
}

void DbvSingleDisplay::setValueVisible(bool visible)
{
    if (m_valueVisible == visible)
        return;
    m_valueVisible = visible;
    updateLabels();
}

int DbvSingleDisplay::defaultColumnSpan() const
{
    return m_board && m_board->layout() ? m_board->layout()->singleElementColumns() : 1;
}

int DbvSingleDisplay::defaultRowSpan() const
{
    return m_board && m_board->layout() ? m_board->layout()->singleElementRows() : 1;
}

// A repeated call reaches the base class again but keeps the existing texts and grids. After
// clearElement a new set is built.
void DbvSingleDisplay::initializeElement(DbvCanvas *board)
{
    if (!board)
        return;
    DbvDashboardElement::initializeElement(board);
    if (m_outerGrid)
        return;
    const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
    const QString main = QStringLiteral("main");

    m_header = new DbvAdjustTextElement(board);
    m_header->setBold(true);
    m_header->setTextFlags(centred);
    // The texts differ in their upper font limit, 11 for the header, 8 for the unit and 24 for the
    // value; all three may shrink down to 1.
    m_header->setMaximumFontSize(11);
    m_header->setMinimumFontSize(1);
    m_header->setLayer(main);

    m_unit = new DbvAdjustTextElement(board);
    m_unit->setTextFlags(centred);
    m_unit->setMaximumFontSize(8);
    m_unit->setMinimumFontSize(1);
    m_unit->setLayer(main);

    m_value = new DbvAdjustTextElement(board);
    m_value->setMaximumFontSize(24);
    m_value->setMinimumFontSize(1);
    m_value->setMargins(QMargins(2, 2, 2, 2));
    m_value->setTextFlags(centred);
    m_value->setLayer(main);

    m_innerGrid = new DbvLayoutGrid;
    m_innerGrid->initializeGrid(board, this, main);
    // Created last of the five objects, so a non-null outer grid tells update and updateLabels
    // that the others exist too.
    m_outerGrid = new DbvLayoutGrid;
    m_outerGrid->initializeGrid(board, this, main);
    // The texts' heights are shares of the element's: no gaps between them.
    for (QCPLayoutGrid *grid :
         {static_cast<QCPLayoutGrid *>(m_innerGrid), static_cast<QCPLayoutGrid *>(m_outerGrid)}) {
        grid->setRowSpacing(0);
        grid->setColumnSpacing(0);
    }
    // The texts placed, with "-" for header and unit until a parameter
    // slot is added.
    updateLabels();
}

// Texts go first, then the inner grid, then the outer one: a QCustomPlot grid deletes the elements
// it still holds, so the reverse order would delete them twice. The nulled pointers make a second
// call harmless.
void DbvSingleDisplay::clearElement()
{
    // A text deleted leaves the grid that holds it.
    delete m_value;
    m_value = nullptr;
    delete m_unit;
    m_unit = nullptr;
    delete m_header;
    m_header = nullptr;
    delete m_innerGrid;
    m_innerGrid = nullptr;
    delete m_outerGrid;
    m_outerGrid = nullptr;
}

void DbvSingleDisplay::update(UpdatePhase phase)
{
    DbvDashboardElement::update(phase);
    if (!m_outerGrid)
        return;
    // The preparation and margin phases are just passed on; the hooks and the rectangle matter for
    // the layout phase alone.
    if (phase != upLayout) {
        m_outerGrid->update(phase);
        return;
    }
    // Row heights must be fixed before the grid divides its space, hence before the pass below.
    updateTextSizes();
    // mRect is the area inside the margins: with 2 pixels on each side, an element of 100 by 60
    // gives the grid 96 by 56.
    m_outerGrid->setOuterRect(mRect);
    m_outerGrid->update(upLayout);
    adjustFonts();
    // Fonts changed by adjustFonts can alter what the texts need, so both grids are laid out
    // again, the outer first because it sets the rectangle the inner one divides.
    m_outerGrid->layoutPass();
    m_innerGrid->layoutPass();
}

void DbvSingleDisplay::updateLabels()
{
    if (!m_outerGrid)
        return;
    // Without a parameter in slot 0 header and unit fall back to "-". The value text is not set
    // here.
    const ParameterPtr slot = parameter(0);
    m_header->setText(slot ? slot->displayLabel() : QStringLiteral("-"));
    m_unit->setText(slot ? slot->displayUnit() : QStringLiteral("-"));
    dbvTakeFrom(m_innerGrid, m_header);
    dbvTakeFrom(m_innerGrid, m_unit);
    dbvTakeFrom(m_outerGrid, m_innerGrid);
    dbvTakeFrom(m_outerGrid, m_value);
    dbvTakeFrom(m_outerGrid, m_header);
    dbvTakeFrom(m_outerGrid, m_unit);
    // Removes the rows and columns left empty by the takes above, so that updateOrientation starts
    // from clean grids and old cells take up no space.
    m_innerGrid->simplify();
    m_outerGrid->simplify();
    updateOrientation();
}

void DbvSingleDisplay::saveSettingsJson(QJsonObject &json)
{
    json.insert(kDisplaySettings, QJsonObject{{kValueVisible, m_valueVisible},
                                              {kHeaderVisible, m_headerVisible},
                                              {kTransparent, transparentBackground()}});
}

void DbvSingleDisplay::loadSettingsJson(const QJsonObject &json)
{
    // A missing object, or an entry that is not a JSON boolean, leaves the current setting as it
    // is; the text "true" is therefore ignored.
    const QJsonValue settings = json.value(kDisplaySettings);
    if (!settings.isObject())
        return;
    const QJsonObject object = settings.toObject();
    if (object.value(kValueVisible).isBool())
        setValueVisible(object.value(kValueVisible).toBool());
    if (object.value(kHeaderVisible).isBool())
        setHeaderVisible(object.value(kHeaderVisible).toBool());
    if (object.value(kTransparent).isBool())
        setTransparentBackground(object.value(kTransparent).toBool());
}

void DbvSingleDisplay::saveSettings(QSettings *settings)
{
    if (!settings)
        return;
    settings->beginGroup(QStringLiteral("DisplaySettings"));
    settings->setValue(QStringLiteral("ValueVisible"), m_valueVisible);
    settings->setValue(QStringLiteral("HeaderVisible"), m_headerVisible);
    settings->setValue(QStringLiteral("TransparentBackground"), transparentBackground());
    settings->endGroup();
}

void DbvSingleDisplay::loadSettings(QSettings *settings)
{
    if (!settings)
        return;
    settings->beginGroup(QStringLiteral("DisplaySettings"));
    // Absent keys keep the current setting. Text values follow QVariant's rule: "false", "0" and
    // an empty text read as false, other texts as true.
    if (settings->contains(QStringLiteral("ValueVisible")))
        setValueVisible(settings->value(QStringLiteral("ValueVisible")).toBool());
    if (settings->contains(QStringLiteral("HeaderVisible")))
        setHeaderVisible(settings->value(QStringLiteral("HeaderVisible")).toBool());
    if (settings->contains(QStringLiteral("TransparentBackground")))
        setTransparentBackground(settings->value(QStringLiteral("TransparentBackground")).toBool());
    settings->endGroup();
}
