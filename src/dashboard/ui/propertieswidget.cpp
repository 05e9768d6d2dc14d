/*
 * Shows a display configuration in a form and writes the form back on request. loadConfig fills
 * the fields and builds the threshold, state and bit-field tables, button handlers then edit those
 * tables directly, and applyConfig reads the widgets back. Between the two calls the tables are
 * the working copy; threshold and state rows are built in descending order, which the insertion
 * code relies on. Three flags record table changes and decide which groups applyConfig rewrites.
 * Slots with an on_ prefix are connected by object name in setupUi, so they also run when code,
 * not the user, changes a widget.
 */
#include "dashboard/ui/propertieswidget.h"

#include "core/prompt.h"
#include "dashboard/ui/colorlineedit.h"
#include "ui_propertieswidget.h"

#include <QCheckBox>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>
#include <cmath>

// Stands at global scope because Q_INIT_RESOURCE declares an external function and does not work
// inside a namespace.
static void initEditorResources()
{
    Q_INIT_RESOURCE(editoricons);
}

namespace {

// Exact value of a threshold row, kept beside the text it was shown with:
// the text holds 6 significant digits only.
const char *const ExactValue = "exactValue";
// Property with the text that setThresholdText last wrote; a difference from the current text
// tells thresholdValue that the row was edited.
const char *const ShownText = "shownText";

// Large values go to exponent form: 0.1234567 gives "0.123457" and 1234567 gives "1.23457e+06".
QString thresholdText(double value)
{
    return QString::number(value, 'g', 6);
}

// The row's value: the exact one while the text is the one it was shown
// with, else the text read as a number (0 when it is none).
double thresholdValue(const ColorLineEdit *edit)
{
    // An edit that never went through setThresholdText lacks the property and falls through to
    // parsing. With 0.1234567 shown as "0.123457" the exact number comes back; after the text is
    // changed to "0.2" the result is 0.2.
    const QVariant shown = edit->property(ShownText);
    if (shown.isValid() && shown.toString() == edit->text())
        return edit->property(ExactValue).toDouble();
    bool ok = false;
    const double value = edit->text().toDouble(&ok);
    return ok ? value : 0.0;
}

// The text and both properties must change together. After a bare setText, thresholdValue would
// parse the rounded text or, if the text happened to match, return the previous exact value.
void setThresholdText(ColorLineEdit *edit, double value)
{
    const QString text = thresholdText(value);
    edit->setText(text);
    edit->setProperty(ExactValue, value);
    edit->setProperty(ShownText, text);
}

// A null item, text that is no decimal integer and a number beyond 64 bits all give 0, so such a
// row is handled as state 0.
qint64 stateValue(const QTableWidgetItem *item)
{
    bool ok = false;
    const qint64 value = item ? item->text().toLongLong(&ok, 10) : 0;
    return ok ? value : 0;
}

// Leaves the text out, since callers use it separately: as the key of a threshold, or as the text
// of a state.
DbvColorSetting settingOf(const ColorLineEdit *edit)
{
    DbvColorSetting setting;
    setting.setMode(edit->colorMode());
    setting.setColor(edit->color());
    return setting;
}

// The position of a name is the index of its page in propertiesStackedWidget, and the name is also
// the key by which the list finds that page. Reordering the names or the pages alone would open
// the wrong page.
const QStringList PageNames = {QStringLiteral("General"), QStringLiteral("Style"),
                               QStringLiteral("Thresholds"), QStringLiteral("States"),
                               QStringLiteral("Bitfields")};

} // namespace

// Resources are registered before setupUi so that resource paths used from then on can resolve.
// Once setupUi has connected the on_ slots, the calls after it may already trigger handlers.
PropertiesWidget::PropertiesWidget(QWidget *parent) : QWidget(parent), ui(new Ui::PropertiesWidget)
{
    initEditorResources();
    ui->setupUi(this);
    ui->propertiesStackedWidget->setCurrentIndex(0);
    // This edit's text becomes the text of a new state in on_addStatePushButton_clicked.
    ui->stateTextColorLineEdit->setShowsColorName(false);
}

// ui only holds pointers to the child widgets; the widgets themselves are deleted by their Qt
// parents.
PropertiesWidget::~PropertiesWidget()
{
    delete ui;
}

// Setting the check box to a different state emits connectProperties before this method has
// finished, so a listener can call back in here. An unknown mode is stored but changes no widget.
void PropertiesWidget::setConnectionMode(const int &mode)
{
    m_connectionMode = mode;
    // Starts at index 1, so the General page with index 0 keeps its own enabled state.
    auto laterPages = [this](bool enabled) {
        for (int i = 1; i < ui->propertiesStackedWidget->count(); ++i)
            ui->propertiesStackedWidget->widget(i)->setEnabled(enabled);
    };
    // Container and edit are switched together: Qt remembers an explicit disable on a child, so
    // enabling the container alone would leave the edit disabled.
    auto nameAndLabel = [this](bool enabled) {
        ui->descriptionWidget->setEnabled(enabled);
        ui->descriptionLineEdit->setEnabled(enabled);
        ui->labelWidget->setEnabled(enabled);
        ui->labelLineEdit->setEnabled(enabled);
    };
    switch (mode) {
    case 0:
        ui->connectedCheckBox->setChecked(true);
        ui->connectedCheckBox->setEnabled(false);
        ui->configurationWidget->setVisible(true);
        ui->configurationWidget->setEnabled(true);
        ui->connectedWidget->setEnabled(true);
        nameAndLabel(true);
        ui->userWidget->setEnabled(true);
        break;
    case 1:
        ui->connectedCheckBox->setChecked(true);
        ui->configurationWidget->setVisible(true);
        ui->configurationWidget->setEnabled(false);
        nameAndLabel(false);
        ui->userWidget->setEnabled(true);
        break;
    case 2:
        ui->connectedCheckBox->setChecked(true);
        ui->configurationWidget->setVisible(true);
        ui->configurationWidget->setEnabled(true);
        nameAndLabel(false);
        ui->userWidget->setEnabled(false);
        // Mode 3 enables these pages again; the other modes leave them as they are.
        laterPages(false);
        break;
    case 3:
        ui->connectedCheckBox->setChecked(false);
        ui->configurationWidget->setVisible(true);
        ui->configurationWidget->setEnabled(true);
        nameAndLabel(false);
        ui->userWidget->setEnabled(true);
        laterPages(true);
        break;
    case 4:
        ui->connectedCheckBox->setChecked(false);
        ui->configurationWidget->setVisible(false);
        ui->configurationWidget->setEnabled(false);
        ui->descriptionWidget->setVisible(false);
        nameAndLabel(false);
        ui->userWidget->setEnabled(true);
        break;
    default:
        break;
    }
    // A changed box runs the dialog's handler, which may set another mode
    // on the way: the mode asked for here is the one that holds.
    m_connectionMode = mode;
}

// Rebuilds the page list with General first, whatever the set. No row is made current here, so the
// stacked page stays until one is chosen. Widgets that a case does not mention keep the state an
// earlier set gave them.
void PropertiesWidget::setPageSet(const int &set)
{
    m_pageSet = set;
    ui->listWidget->clear();
    ui->listWidget->addItem(PageNames.at(0));
    // The cast folds both range checks into one: -1 becomes a huge unsigned number, exceeds 6 and
    // leaves General as the only entry.
    const unsigned value = static_cast<unsigned>(set);
    if (value > 6)
        return;
    QStringList entries;
    switch (value) {
    case 0:
        entries = QStringList{PageNames.at(1), PageNames.at(2), PageNames.at(3), PageNames.at(4)};
        ui->itemsStyleWidget->setVisible(true);
        ui->brushStyleComboBox->setEnabled(true);
        break;
    case 1:
        entries = QStringList{PageNames.at(1), PageNames.at(2)};
        ui->itemsStyleWidget->setVisible(false);
        break;
    case 2:
        entries = QStringList{PageNames.at(3)};
        ui->itemsStyleWidget->setVisible(false);
        break;
    case 3:
        entries = QStringList{PageNames.at(4)};
        ui->itemsStyleWidget->setVisible(false);
        break;
    // Sets 4 to 6 offer the same pages and differ in which style groups they show and whether the
    // brush style can be changed.
    case 4:
        entries = QStringList{PageNames.at(1), PageNames.at(2)};
        ui->itemsStyleWidget->setVisible(false);
        ui->brushStyleComboBox->setEnabled(false);
        ui->curveWidget->setVisible(false);
        ui->graphWidget->setVisible(false);
        break;
    case 5:
        entries = QStringList{PageNames.at(1), PageNames.at(2)};
        ui->itemsStyleWidget->setVisible(true);
        ui->brushStyleComboBox->setEnabled(false);
        ui->curveWidget->setVisible(true);
        ui->graphWidget->setVisible(false);
        break;
    default: // 6
        entries = QStringList{PageNames.at(1), PageNames.at(2)};
        ui->itemsStyleWidget->setVisible(true);
        ui->brushStyleComboBox->setEnabled(true);
        ui->curveWidget->setVisible(false);
        ui->graphWidget->setVisible(true);
        break;
    }
    ui->listWidget->addItems(entries);
}

bool PropertiesWidget::isConnected() const
{
    return ui->connectedCheckBox->isChecked();
}

// The button has no parent yet; the caller passes it to setCellWidget, which makes the table its
// owner. The slot is a SLOT() string, so a misspelt name compiles and only fails when connect
// runs.
QWidget *PropertiesWidget::removeButton(const char *slot)
{
    auto *button = new QToolButton;
    button->setIcon(QIcon(QPixmap(QStringLiteral(":/editor/cancel.xpm"))));
    connect(button, SIGNAL(clicked()), this, slot);
    return button;
}

// The caller picks the row so that the descending order holds. Only mode and colour are taken from
// tmpl; the text comes from value.
void PropertiesWidget::insertThresholdRow(QTableWidget *table, int row, double value,
                                          const ColorLineEdit *tmpl, const char *slot)
{
    // The row has to exist before widgets can be placed in it. Column 0 is searched by
    // removeSenderRow and column 1 is read by applyConfig and setThreshold, so the two must not be
    // swapped.
    table->insertRow(row);
    auto *edit = new ColorLineEdit;
    edit->setColorMode(tmpl->colorMode());
    edit->setColor(tmpl->color());
    edit->setAlignment(Qt::AlignCenter);
    setThresholdText(edit, value);
    table->setCellWidget(row, 1, edit);
    table->setCellWidget(row, 0, removeButton(slot));
    table->resizeColumnToContents(0);
}

// QMap iterates in ascending order and each entry goes in at row 0, pushing the earlier ones down.
// Keys 1, 5, 10 therefore end up as rows 10, 5, 1, the order setThreshold expects.
void PropertiesWidget::fillThresholds(QTableWidget *table, const QMap<double, DbvColorSetting> &mapping,
                                      const char *slot)
{
    // Dropping the rows also deletes their cell widgets, so a repeated load does not add to the
    // old rows.
    table->setRowCount(0);
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
        table->insertRow(0);
        auto *edit = new ColorLineEdit;
        edit->setColorMode(it.value().mode());
        edit->setColor(it.value().color());
        edit->setAlignment(Qt::AlignCenter);
        setThresholdText(edit, it.key());
        table->setCellWidget(0, 1, edit);
        table->setCellWidget(0, 0, removeButton(slot));
    }
    table->resizeColumnToContents(0);
}

// A null config leaves the form as it is. The modified flags are not reset, so a change made
// before a reload still counts at the next applyConfig.
void PropertiesWidget::loadConfig(const ConfigPtr &config)
{
    if (!config)
        return;
    ui->descriptionLineEdit->setText(config->description());
    ui->labelLineEdit->setText(config->label());
    ui->userLabelLineEdit->setText(config->userDefinedLabel());
    ui->userLabelCheckBox->setChecked(config->userLabelEnabled());
    ui->userUnitLineEdit->setText(config->userDefinedUnit());
    ui->userUnitCheckBox->setChecked(config->userUnitEnabled());
    ui->precisionSpinBox->setValue(config->precision());
    ui->validRangeCheckBox->setChecked(config->validRange());
    ui->rangeMaxDoubleSpinBox->setValue(config->rangeMaximum());
    ui->rangeMinDoubleSpinBox->setValue(config->rangeMinimum());

    ui->colorLineEdit->setColor(config->defaultColor().color());
    ui->colorLineEdit->setColorMode(config->defaultColor().mode());
    // A changed index runs the combo box handler, which sets the same mode on the edit once more.
    ui->colorModeComboBox->setCurrentIndex(config->defaultColor().mode());

    ui->itemsColorComboBox->setCurrentIndex(config->itemColorMode());
    // Set explicitly because setCurrentIndex emits nothing when the index stays the same, and the
    // handler that shows or hides this widget would then not run.
    ui->itemsColorWidget->setVisible(config->itemColorMode() == 2);
    // The colour travels as "#rrggbb" text, which has no alpha part; applyConfig parses that text
    // back.
    ui->itemsColorLineEdit->setText(config->itemColor().name(QColor::HexRgb));

    ui->outOfRangeCheckBox->setChecked(config->outOfRange());
    ui->outOfRangeColorLineEdit->setColor(config->outOfRangeColor().color());
    ui->outOfRangeColorLineEdit->setColorMode(config->outOfRangeColor().mode());
    ui->outOfRangeColorModeComboBox->setCurrentIndex(config->outOfRangeColor().mode());

    fillThresholds(ui->lowThresholdsTableWidget, config->thresholds().lowMapping(),
                   SLOT(removeLowThreshold_clicked()));
    fillThresholds(ui->highThresholdsTableWidget, config->thresholds().highMapping(),
                   SLOT(removeHighThreshold_clicked()));

    QTableWidget *states = ui->statesTableWidget;
    states->setRowCount(0);
    // The local copies keep begin and end iterators on one and the same map for the whole loop.
    const QMap<qint64, DbvColorSetting> colors = config->states().colors();
    const QMap<qint64, QString> texts = config->states().texts();
    // The colour map decides which states get a row, again with the greatest value on top. A state
    // without a text gets an empty one, and a text whose key has no colour is not shown.
    for (auto it = colors.cbegin(); it != colors.cend(); ++it) {
        states->insertRow(0);
        auto *valueItem = new QTableWidgetItem(QString::number(it.key()));
        valueItem->setTextAlignment(Qt::AlignCenter);
        states->setItem(0, 1, valueItem);
        auto *edit = new ColorLineEdit;
        edit->setColorMode(it.value().mode());
        edit->setColor(it.value().color());
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        edit->setText(texts.value(it.key()));
        states->setCellWidget(0, 2, edit);
        states->setCellWidget(0, 0, removeButton(SLOT(removeState_clicked())));
    }
    states->resizeColumnToContents(0);

    // Each box is set before its connection is made, so the first load
    // leaves the flag alone; item replacements of a later load reach the
    // connections that earlier loads made.
    QTableWidget *bits = ui->bitfieldsTableWidget;
    const DbvBitfields &fields = config->bitfields();
    for (int i = 0; i < DbvBitfields::BitCount; ++i) {
        // The highest bit is on top: with 32 bits, bit 31 is in row 0 and bit 0 in row 31.
        // applyConfig uses the same formula, so both must change together.
        const int row = DbvBitfields::BitCount - 1 - i;
        auto *box = new QCheckBox;
        box->setChecked(fields.enabledFlags().value(i));
        connect(box, &QCheckBox::stateChanged, this, &PropertiesWidget::markBitfieldsModified);
        bits->setCellWidget(row, 0, box);
        bits->setItem(row, 1, new QTableWidgetItem(fields.names().value(i)));
    }
    // Every load adds another connection; the slot merely sets a flag to true, so running it
    // several times gives the same result.
    connect(bits, &QTableWidget::itemChanged, this, &PropertiesWidget::markBitfieldsModified);

    ui->scatterStyleComboBox->setCurrentIndex(config->scatterShape());
    ui->scatterSizeSpinBox->setValue(config->scatterSize());
    ui->brushStyleComboBox->setCurrentIndex(config->brushStyle());
    // Style 5 is shown as entry 2, other styles under their own number. applyConfig stores the
    // entry's index, so a loaded 5 is written back as 2.
    ui->graphLineStyleComboBox->setCurrentIndex(config->graphLineStyle() == 5 ? 2 : config->graphLineStyle());
    ui->itemsThresholdsCheckBox->setChecked(config->thresholdsVisible());
    ui->curveTracerCheckBox->setChecked(config->tracerVisible());
}

// Plain fields are written on each call, while the table groups are written only if their flag is
// set. A null config is ignored.
void PropertiesWidget::applyConfig(const ConfigPtr &config)
{
    if (!config)
        return;
    config->setDescription(ui->descriptionLineEdit->text());
    config->setLabel(ui->labelLineEdit->text());
    config->setUserDefinedLabel(ui->userLabelLineEdit->text());
    config->setUserLabelEnabled(ui->userLabelCheckBox->isChecked());
    config->setUserDefinedUnit(ui->userUnitLineEdit->text());
    config->setUserUnitEnabled(ui->userUnitCheckBox->isChecked());
    config->setPrecision(ui->precisionSpinBox->value());
    config->setValidRange(ui->validRangeCheckBox->isChecked());
    config->setRangeMaximum(ui->rangeMaxDoubleSpinBox->value());
    config->setRangeMinimum(ui->rangeMinDoubleSpinBox->value());

    config->defaultColor().setColor(ui->colorLineEdit->color());
    // Taken from the combo box, whose handler keeps the edit's mode in step with it.
    config->defaultColor().setMode(ui->colorModeComboBox->currentIndex());

    config->setOutOfRange(ui->outOfRangeCheckBox->isChecked());
    config->outOfRangeColor().setColor(ui->outOfRangeColorLineEdit->color());
    config->outOfRangeColor().setMode(ui->outOfRangeColorLineEdit->colorMode());

    // One flag covers both tables, so a change in either rebuilds both mappings. Clearing first is
    // what makes removed rows disappear from the configuration.
    if (m_thresholdsModified) {
        DbvThresholds &thresholds = config->thresholds();
        thresholds.clearHighMapping();
        QTableWidget *high = ui->highThresholdsTableWidget;
        for (int row = 0; row < high->rowCount(); ++row) {
            if (auto *edit = qobject_cast<ColorLineEdit *>(high->cellWidget(row, 1)))
                thresholds.addHighThreshold(thresholdValue(edit), settingOf(edit));
        }
        thresholds.clearLowMapping();
        QTableWidget *low = ui->lowThresholdsTableWidget;
        for (int row = 0; row < low->rowCount(); ++row) {
            if (auto *edit = qobject_cast<ColorLineEdit *>(low->cellWidget(row, 1)))
                thresholds.addLowThreshold(thresholdValue(edit), settingOf(edit));
        }
    }
    // Clearing first drops the removed states. Value and text come from separate columns: the
    // number from the item in column 1, text and colour from the edit in column 2.
    if (m_statesModified) {
        DbvStates &states = config->states();
        states.clear();
        QTableWidget *table = ui->statesTableWidget;
        for (int row = 0; row < table->rowCount(); ++row) {
            if (auto *edit = qobject_cast<ColorLineEdit *>(table->cellWidget(row, 2)))
                states.setState(true, stateValue(table->item(row, 1)), edit->text(), settingOf(edit));
        }
    }
    // Bits are overwritten one by one without clearing; a row that lacks its box or its item
    // leaves that part of the bit unchanged.
    if (m_bitfieldsModified) {
        QTableWidget *bits = ui->bitfieldsTableWidget;
        for (int i = 0; i < DbvBitfields::BitCount; ++i) {
            const int row = DbvBitfields::BitCount - 1 - i;
            if (auto *box = qobject_cast<QCheckBox *>(bits->cellWidget(row, 0)))
                config->bitfields().setBitEnabled(i, box->isChecked());
            if (QTableWidgetItem *item = bits->item(row, 1))
                config->bitfields().setBitName(i, item->text());
        }
    }

    config->setScatterShape(ui->scatterStyleComboBox->currentIndex());
    config->setScatterSize(ui->scatterSizeSpinBox->value());
    config->setBrushStyle(ui->brushStyleComboBox->currentIndex());
    config->setGraphLineStyle(ui->graphLineStyleComboBox->currentIndex());
    config->setThresholdsVisible(ui->itemsThresholdsCheckBox->isChecked());
    config->setTracerVisible(ui->curveTracerCheckBox->isChecked());
    config->setItemColorMode(ui->itemsColorComboBox->currentIndex());
    QColor item;
    // Accepts the "#rrggbb" form written by loadConfig as well as colour names such as "red"; text
    // that is neither leaves the colour invalid.
    item.setNamedColor(ui->itemsColorLineEdit->text());
    config->setItemColor(item);
}

// Also runs when setConnectionMode changes the box, so listeners hear programmatic changes too. A
// partially checked box counts as not connected.
void PropertiesWidget::on_connectedCheckBox_stateChanged(int state)
{
    emit connectProperties(state == Qt::Checked);
}

void PropertiesWidget::on_colorModeComboBox_currentIndexChanged(int index)
{
    ui->colorLineEdit->setColorMode(index);
}

// Opens the prompt with the edit's current colour. An invalid result leaves the edit untouched,
// and the colour mode is not changed in either case.
void PropertiesWidget::chooseColor(ColorLineEdit *edit)
{
    const QColor color = Prompt::instance()->color(nullptr, QString(), edit->color());
    if (color.isValid())
        edit->setColor(color);
}

void PropertiesWidget::on_defaultColorToolButton_clicked()
{
    chooseColor(ui->colorLineEdit);
}

void PropertiesWidget::on_defaultColorToolButton_2_clicked()
{
    chooseColor(ui->outOfRangeColorLineEdit);
}

// The row number cannot serve as page index because page sets leave pages out: in set 2, row 1 is
// "States", which is page 3. The page is looked up by the entry's text instead.
void PropertiesWidget::on_listWidget_currentRowChanged(int row)
{
    Q_UNUSED(row)
    const QListWidgetItem *item = ui->listWidget->currentItem();
    // There is no current item once setPageSet has cleared the list.
    if (!item)
        return;
    const int page = PageNames.indexOf(item->text());
    if (page >= 0)
        ui->propertiesStackedWidget->setCurrentIndex(page);
}

void PropertiesWidget::on_validRangeCheckBox_stateChanged(int state)
{
    const bool enabled = state != 0;
    ui->rangeScaleWidget->setEnabled(enabled);
    ui->rangeMaxDoubleSpinBox->setEnabled(enabled);
    ui->rangeMinDoubleSpinBox->setEnabled(enabled);
    ui->outOfRangeWidget->setEnabled(enabled);
    ui->outOfRangeCheckBox->setEnabled(enabled);
    // Called directly because the out-of-range box itself has not changed and emits no signal; the
    // colour widgets then follow that box's own state.
    on_outOfRangeCheckBox_stateChanged(ui->outOfRangeCheckBox->checkState());
}

void PropertiesWidget::on_outOfRangeColorModeComboBox_currentIndexChanged(int index)
{
    ui->outOfRangeColorLineEdit->setColorMode(index);
}

void PropertiesWidget::on_outOfRangeCheckBox_stateChanged(int state)
{
    ui->outOfRangeColorWidget->setEnabled(state != 0);
    ui->defaultColorToolButton_2->setEnabled(state != 0);
}

// Walks down from the greatest threshold to the first smaller one and inserts above it. With rows
// 10, 5, 1 a new 7 passes 10, meets 5 and lands in row 1, giving 10, 7, 5, 1.
void PropertiesWidget::setThreshold(QTableWidget *table, double value, const ColorLineEdit *tmpl,
                                    const char *slot)
{
    // Can be set up front because each way out of this method changes the table.
    m_thresholdsModified = true;
    for (int row = 0; row < table->rowCount(); ++row) {
        auto *edit = qobject_cast<ColorLineEdit *>(table->cellWidget(row, 1));
        if (!edit)
            continue;
        const double current = thresholdValue(edit);
        if (value > current) {
            insertThresholdRow(table, row, value, tmpl, slot);
            return;
        }
        // Relative equality: 0 equals only 0.
        if (std::fabs(value - current) * 1e12 <= std::min(std::fabs(value), std::fabs(current))) {
            // The threshold exists already, so its row is recoloured in place and no second row
            // appears for the same value.
            edit->setColorMode(tmpl->colorMode());
            edit->setColor(tmpl->color());
            setThresholdText(edit, value);
            return;
        }
    }
    // Reached when no row is smaller or equal: the new value is the least, or the table is empty
    // and it becomes row 0.
    insertThresholdRow(table, table->rowCount(), value, tmpl, slot);
}

// Table and slot must belong together, since the slot searches only its own table for the clicked
// button.
void PropertiesWidget::on_highThresholdPushButton_clicked()
{
    setThreshold(ui->highThresholdsTableWidget, ui->highThresholdDoubleSpinBox->value(),
                 ui->highThresholdColorLineEdit, SLOT(removeHighThreshold_clicked()));
}

void PropertiesWidget::on_highTthresholdColorToolButton_clicked()
{
    chooseColor(ui->highThresholdColorLineEdit);
}

void PropertiesWidget::on_highThresholdColorModeComboBox_currentIndexChanged(int index)
{
    ui->highThresholdColorLineEdit->setColorMode(index);
}

void PropertiesWidget::on_lowThresholdColorToolButton_clicked()
{
    chooseColor(ui->lowThresholdColorLineEdit);
}

void PropertiesWidget::on_lowThresholdColorModeComboBox_currentIndexChanged(int index)
{
    ui->lowThresholdColorLineEdit->setColorMode(index);
}

void PropertiesWidget::on_lowThresholdPushButton_clicked()
{
    setThreshold(ui->lowThresholdsTableWidget, ui->lowThresholdDoubleSpinBox->value(),
                 ui->lowThresholdColorLineEdit, SLOT(removeLowThreshold_clicked()));
}

// Must be called from within a slot, as sender() is null otherwise. The row is searched at click
// time because insertions and removals shift rows, so a number stored at creation would go stale.
bool PropertiesWidget::removeSenderRow(QTableWidget *table)
{
    const QObject *button = sender();
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->cellWidget(row, 0) == button) {
            table->removeRow(row);
            return true;
        }
    }
    return false;
}

// The flag rises only if a row was really removed.
void PropertiesWidget::removeHighThreshold_clicked()
{
    if (removeSenderRow(ui->highThresholdsTableWidget))
        m_thresholdsModified = true;
}

void PropertiesWidget::removeLowThreshold_clicked()
{
    if (removeSenderRow(ui->lowThresholdsTableWidget))
        m_thresholdsModified = true;
}

// Adds a state or updates the row that already has this value, keeping the order built by
// loadConfig. With rows 8, 3, 0 a new 5 goes to row 1.
void PropertiesWidget::on_addStatePushButton_clicked()
{
    m_statesModified = true;
    QTableWidget *table = ui->statesTableWidget;
    const qint64 value = ui->stateSpinBox->value();
    const ColorLineEdit *tmpl = ui->stateColorLineEdit;
    const QString text = ui->stateTextColorLineEdit->text();
    // Default for an empty table or a value below all the rows: append at the end.
    int at = table->rowCount();
    for (int row = 0; row < table->rowCount(); ++row) {
        auto *edit = qobject_cast<ColorLineEdit *>(table->cellWidget(row, 2));
        if (!edit)
            continue;
        const qint64 current = stateValue(table->item(row, 1));
        if (value > current) {
            at = row;
            break;
        }
        if (value == current) {
            // stateValue reads unparsable text as 0, so adding state 0 can match such a cell;
            // writing the number back replaces that text.
            table->item(row, 1)->setText(QString::number(value));
            edit->setColorMode(tmpl->colorMode());
            edit->setColor(tmpl->color());
            edit->setText(text);
            return;
        }
    }
    // Uses the column layout of loadConfig: button, value item, then the edit with text and
    // colour.
    table->insertRow(at);
    auto *valueItem = new QTableWidgetItem(QString::number(value));
    valueItem->setTextAlignment(Qt::AlignCenter);
    table->setItem(at, 1, valueItem);
    auto *edit = new ColorLineEdit;
    edit->setColorMode(tmpl->colorMode());
    edit->setColor(tmpl->color());
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edit->setText(text);
    table->setCellWidget(at, 2, edit);
    table->setCellWidget(at, 0, removeButton(SLOT(removeState_clicked())));
    table->resizeColumnToContents(0);
}

void PropertiesWidget::on_stateColorToolButton_clicked()
{
    chooseColor(ui->stateColorLineEdit);
}

void PropertiesWidget::on_stateColorModeComboBox_currentIndexChanged(int index)
{
    ui->stateColorLineEdit->setColorMode(index);
}

void PropertiesWidget::removeState_clicked()
{
    m_statesModified = true;
    removeSenderRow(ui->statesTableWidget);
}

// Index 2 is the one choice that uses the separate item colour, so its widget is hidden for the
// others.
void PropertiesWidget::on_itemsColorComboBox_currentIndexChanged(int index)
{
    ui->itemsColorWidget->setVisible(index == 2);
}

void PropertiesWidget::on_itemsColorToolButton_clicked()
{
    chooseColor(ui->itemsColorLineEdit);
}
