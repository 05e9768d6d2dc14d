/*
 * Fills a form from the show's settings and turns the user's edits into setter calls. Data reaches
 * the widgets through settingsChanged and leaves through the on_ slots, which setupUi connects by
 * their names. The two directions share m_updating: it is set while code writes the widgets, and
 * the edit slots return at once while it is set. The three combo box slots ask through confirm
 * before they call a setter.
 */
#include "showproperties.h"

#include "core/prompt.h"
#include "core/showsettings.h"
#include "ui_showproperties.h"

#include <QDir>

#include <cmath>
#include <limits>

ShowProperties::ShowProperties(ShowSettings *settings, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ShowProperties>()), m_settings(settings)
{
    // Adding the first item to an empty combo box moves its index from -1 to 0 and emits
    // currentIndexChanged. The slots are already connected by then, so without the flag, building
    // the form would ask the user questions.
    m_updating = true;
    m_ui->setupUi(this);
    // Each item shows the title and carries the type's name as its data. Lookups in both
    // directions use that name, so the order of the items is free.
    m_ui->comboBoxShowType->clear();
    for (int type : {int(ShowSettings::Direct), int(ShowSettings::Object)})
        m_ui->comboBoxShowType->addItem(ShowSettings::showTypeTitle(type), ShowSettings::showTypeName(type));
    // Here the position is the value: 0 is disabled and 1 is enabled. settingsChanged and both
    // module slots rely on this order.
    for (QComboBox *box : {m_ui->comboBoxLogic, m_ui->comboBoxTime}) {
        box->clear();
        box->addItem(tr("Disabled"));
        box->addItem(tr("Enabled"));
    }
    m_updating = false;
    settingsChanged(m_settings);
    setWindowTitle(tr("Show Setup"));
    if (m_settings)
        connect(m_settings, &ShowSettings::settingsChanged, this, &ShowProperties::settingsChanged);
}

ShowProperties::~ShowProperties() = default;

QString ShowProperties::wallpaperTooLargeText()
{
    return tr("The image is too large for a wallpaper (at most 3 MB).");
}

void ShowProperties::settingsChanged(ShowSettings *)
{
    // The pointer is a QPointer, so it reads as null once the settings are deleted. The form then
    // keeps its last contents.
    if (!m_settings)
        return;
    // The flag is a plain bool, not a counter. Code that sets it and then calls this method finds
    // it cleared afterwards.
    m_updating = true;
    m_ui->showNameLineEdit->setText(m_settings->name());
    m_ui->cueWindowLineEdit->setText(QString::number(m_settings->cueCompleteWindow()));
    // An unknown type name gives -1, which leaves the combo box without a selection; the show type
    // slot ignores negative indexes.
    const int typeIndex = m_ui->comboBoxShowType->findData(m_settings->showTypeName(), Qt::UserRole,
                                                           Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_ui->comboBoxShowType->setCurrentIndex(typeIndex);
    m_ui->comboBoxLogic->setCurrentIndex(m_settings->isLogicModuleEnabled() ? 1 : 0);
    m_ui->comboBoxTime->setCurrentIndex(m_settings->isTimeModuleEnabled() ? 1 : 0);
    m_ui->labelShowTypeDescription->setText(m_settings->showTypeHelp());
    m_ui->labelLogicDescription->setText(m_settings->logicModuleHelp());
    m_ui->labelTimeDescription->setText(m_settings->timeModuleHelp());
    m_updating = false;
}

void ShowProperties::on_showNameLineEdit_editingFinished()
{
    if (m_updating || !m_settings)
        return;
    // editingFinished also comes when the field merely loses the focus, so an unchanged name is
    // not sent.
    const QString name = m_ui->showNameLineEdit->text();
    if (name != m_settings->name())
        m_settings->setName(name, true);
}

void ShowProperties::on_cueWindowLineEdit_editingFinished()
{
    if (m_updating || !m_settings)
        return;
    bool ok = false;
    const double value = m_ui->cueWindowLineEdit->text().trimmed().toDouble(&ok);
    // Fractions are cut toward zero: "12.9" gives 12 and "-3.7" gives -3. The range is tested on
    // the cut value and before the cast, since casting a double that does not fit an int is
    // undefined. "nan" parses as a number, so it takes the finite test to reject it.
    const double whole = std::trunc(value);
    // Only a finite value that fits an int is a window; anything else reads
    // as not a number.
    if (!ok || !std::isfinite(whole) || whole < std::numeric_limits<int>::min() ||
        whole > std::numeric_limits<int>::max()) {
        // Puts the stored window back in place of the rejected text; nothing is sent.
        m_updating = true;
        m_ui->cueWindowLineEdit->setText(QString::number(m_settings->cueCompleteWindow()));
        m_updating = false;
        return;
    }
    m_settings->setCueCompleteWindow(static_cast<int>(whole), true);
}

void ShowProperties::on_pushButtonRemoveWallpaper_clicked()
{
    if (m_settings)
        m_settings->loadWallpaper(QString(), true);
}

void ShowProperties::on_pushButtonSelectWallpaper_clicked()
{
    if (!m_settings)
        return;
    const QString path = Prompt::instance()->openFileName(this, tr("Set Wallpaper"), QDir::homePath(),
                                                          tr("Image file (*.png *.jpg)"));
    // A cancelled dialog must stop here, because loadWallpaper with an empty path is how the
    // remove button clears the wallpaper.
    if (path.isEmpty())
        return;
    if (m_settings->loadWallpaper(path, true) == ShowSettings::WallpaperLoad::TooLarge)
        Prompt::instance()->message(this, Prompt::Icon::Warning, tr("Set Wallpaper"),
                                    wallpaperTooLargeText());
}

bool ShowProperties::confirm(const QString &text)
{
    const Prompt::Button answer = Prompt::instance()->question(this, tr("Show Type Changed"), text,
                                                               Prompt::Yes | Prompt::Cancel, Prompt::Cancel);
    // Only Yes counts as consent, so Esc, Enter on the default button and closing the box all
    // leave the show as it is.
    return answer == Prompt::Yes;
}

void ShowProperties::on_comboBoxShowType_currentIndexChanged(int index)
{
    if (m_updating || !m_settings || index < 0)
        return;
    const int type = ShowSettings::showTypeFromName(m_ui->comboBoxShowType->itemData(index).toString());
    // The combo box already shows the new type at this point, so the text is chosen by the type
    // being switched to. If the answer is not Yes, the refill puts the stored type back.
    const QString text = type == ShowSettings::Direct
                             ? tr("When changing the Show Settings from 3D motion to Direct Motion, all the "
                                  "links, constructs and "
                                  "all target for objects in cues will be removed.\nDo you want to continue?")
                             : tr("When changing the Show Settings from Direct Motion to 3D motion, all the "
                                  "groups and all target "
                                  "for devices in cues will be removed.\nDo you want to continue?");
    if (confirm(text))
        m_settings->setShowType(type, true);
    else
        settingsChanged(m_settings);
}

void ShowProperties::on_comboBoxLogic_currentIndexChanged(int index)
{
    if (m_updating || !m_settings || index < 0)
        return;
    const bool on = index != 0;
    const QString text =
        on ? tr("When activating the Logic module all data in the show will remain.\nDo you "
                "want to continue?")
           : tr("When disabling the Logic module all the IO items and targets, the Actions, the "
                "Buttons and the Indicators data in the show will be deleted.\nDo you want to "
                "continue?");
    if (confirm(text))
        m_settings->setLogicModule(on, true);
    else
        settingsChanged(m_settings);
}

void ShowProperties::on_comboBoxTime_currentIndexChanged(int index)
{
    if (m_updating || !m_settings || index < 0)
        return;
    // With the module enabled, picking "Disabled" gives index 0, so the deletion text is shown.
    // Yes sends false; any other answer refills the form and the index returns to 1.
    const bool on = index != 0;
    const QString text =
        on ? tr("When activating the Time module all data in the show will remain.\nDo you want to continue?")
           : tr("When disabling the Time module all the Timer Engine and Time Cues data in the show will be "
                "deleted.\nDo you want to continue?");
    if (confirm(text))
        m_settings->setTimeModule(on, true);
    else
        settingsChanged(m_settings);
}
