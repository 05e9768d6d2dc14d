/*
 * Builds a QCalendarWidget and ties option panels to it, some controls connected directly and the
 * others through slots. Except for the header text combo, the combos store an enum value, locale
 * or colour as item data, which the slots look up by index. Signals are connected once the
 * controls are filled, so the general and text-format builders apply their defaults by calling
 * slots themselves. Day colours have two layers, weekday formats and single-date formats; the
 * second copies from the first and must be refreshed after it.
 */
#include "calendar.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextCharFormat>

Calendar::Calendar(QWidget *parent) : QWidget(parent)
{
    // The order matters: the preview builder creates m_calendar, which the other three read and
    // configure, and the layout below needs all four group boxes.
    createPreviewGroupBox();
    createGeneralOptionsGroupBox();
    createDatesGroupBox();
    createTextFormatsGroupBox();

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_previewGroupBox, 0, 0);
    layout->addWidget(m_generalOptionsGroupBox, 0, 1);
    layout->addWidget(m_datesGroupBox, 1, 0);
    layout->addWidget(m_textFormatsGroupBox, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Measured after the builders have applied header formats and fonts, then kept as the cell's
    // minimum: if a header is later switched off and the calendar's size hint shrinks, the cell
    // does not.
    m_previewLayout->setRowMinimumHeight(0, m_calendar->sizeHint().height());
    m_previewLayout->setColumnMinimumWidth(0, m_calendar->sizeHint().width());

    // Hidden panels take no room in the grid, but their controls stay alive: the slots go on
    // reading item data and check states from them.
    m_generalOptionsGroupBox->hide();
    m_datesGroupBox->hide();
    m_textFormatsGroupBox->hide();

    setWindowTitle(tr("Calendar"));
    setMinimumSize(508, 297);
    // Index 1 of the first-day combo is Monday. Calling the slot directly replaces the Sunday that
    // createGeneralOptionsGroupBox applied from index 0, without moving the combo.
    firstDayChanged(1);
}

void Calendar::createPreviewGroupBox()
{
    m_previewGroupBox = new QGroupBox(this);
    m_calendar = new QCalendarWidget(m_previewGroupBox);
    m_calendar->setMinimumDate(QDate(1900, 1, 1));
    m_calendar->setMaximumDate(QDate(3000, 1, 1));
    m_calendar->setGridVisible(true);
    m_calendar->setNavigationBarVisible(true);
    // Single-date formats are worked out for the page on show, so turning to another month has to
    // work them out again.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &Calendar::reformatCalendarPage);

    m_previewLayout = new QGridLayout(m_previewGroupBox);
    m_previewLayout->addWidget(m_calendar, 0, 0, Qt::AlignCenter);
}

// Adds one "language/country" entry per distinct pair, with its QLocale as item data. It must run
// before the combo's signal is connected: localeChanged uses m_firstDayCombo, which is created
// only afterwards.
void Calendar::fillLocaleCombo()
{
    int currentIndex = -1;
    const QLocale own = locale();
    for (int number = QLocale::C + 1; number <= QLocale::LastLanguage; ++number) {
        const auto language = static_cast<QLocale::Language>(number);
        QList<QLocale::Country> countries;
        for (const QLocale &match :
             QLocale::matchingLocales(language, QLocale::AnyScript, QLocale::AnyCountry)) {
            // Locales are listed per script, so Serbian in Cyrillic and in Latin would both yield
            // Serbia; this check keeps one entry per country.
            if (match.language() == language && !countries.contains(match.country()))
                countries << match.country();
        }
        for (QLocale::Country country : qAsConst(countries)) {
            const QString text =
                QLocale::languageToString(language) + QLatin1Char('/') + QLocale::countryToString(country);
            const QLocale itemLocale(language, country);
            // The count before the insertion is the index the new entry will get: with 40 entries
            // present, the match lands at index 40.
            if (own.language() == language && own.country() == country)
                currentIndex = m_localeCombo->count();
            m_localeCombo->addItem(text, itemLocale);
        }
    }
    if (currentIndex >= 0)
        m_localeCombo->setCurrentIndex(currentIndex);
}

void Calendar::createGeneralOptionsGroupBox()
{
    m_generalOptionsGroupBox = new QGroupBox(tr("General Options"), this);

    m_localeCombo = new QComboBox(m_generalOptionsGroupBox);
    m_localeCombo->setObjectName(QStringLiteral("localeCombo"));
    fillLocaleCombo();
    auto *localeLabel = new QLabel(tr("&Locale"), m_generalOptionsGroupBox);
    localeLabel->setBuddy(m_localeCombo);

    m_firstDayCombo = new QComboBox(m_generalOptionsGroupBox);
    m_firstDayCombo->setObjectName(QStringLiteral("firstDayCombo"));
    // Index and stored value differ: index 0 holds Qt::Sunday, which is 7, and index 1 holds
    // Qt::Monday, which is 1. The slot must therefore go through the item data.
    m_firstDayCombo->addItem(tr("Sunday"), int(Qt::Sunday));
    m_firstDayCombo->addItem(tr("Monday"), int(Qt::Monday));
    m_firstDayCombo->addItem(tr("Tuesday"), int(Qt::Tuesday));
    m_firstDayCombo->addItem(tr("Wednesday"), int(Qt::Wednesday));
    m_firstDayCombo->addItem(tr("Thursday"), int(Qt::Thursday));
    m_firstDayCombo->addItem(tr("Friday"), int(Qt::Friday));
    m_firstDayCombo->addItem(tr("Saturday"), int(Qt::Saturday));
    auto *firstDayLabel = new QLabel(tr("Wee&k starts on:"), m_generalOptionsGroupBox);
    firstDayLabel->setBuddy(m_firstDayCombo);

    m_selectionModeCombo = new QComboBox(m_generalOptionsGroupBox);
    m_selectionModeCombo->addItem(tr("Single selection"), int(QCalendarWidget::SingleSelection));
    m_selectionModeCombo->addItem(tr("None"), int(QCalendarWidget::NoSelection));
    auto *selectionModeLabel = new QLabel(tr("&Selection mode:"), m_generalOptionsGroupBox);
    selectionModeLabel->setBuddy(m_selectionModeCombo);

    m_gridCheckBox = new QCheckBox(tr("&Grid"), m_generalOptionsGroupBox);
    m_gridCheckBox->setChecked(m_calendar->isGridVisible());
    m_navigationCheckBox = new QCheckBox(tr("&Navigation bar"), m_generalOptionsGroupBox);
    m_navigationCheckBox->setChecked(true);

    m_horizontalHeaderCombo = new QComboBox(m_generalOptionsGroupBox);
    m_horizontalHeaderCombo->addItem(tr("Single letter day names"),
                                     int(QCalendarWidget::SingleLetterDayNames));
    m_horizontalHeaderCombo->addItem(tr("Short day names"), int(QCalendarWidget::ShortDayNames));
    m_horizontalHeaderCombo->addItem(tr("None"), int(QCalendarWidget::NoHorizontalHeader));
    m_horizontalHeaderCombo->setCurrentIndex(1);
    auto *horizontalHeaderLabel = new QLabel(tr("&Horizontal header:"), m_generalOptionsGroupBox);
    horizontalHeaderLabel->setBuddy(m_horizontalHeaderCombo);

    m_verticalHeaderCombo = new QComboBox(m_generalOptionsGroupBox);
    m_verticalHeaderCombo->addItem(tr("ISO week numbers"), int(QCalendarWidget::ISOWeekNumbers));
    m_verticalHeaderCombo->addItem(tr("None"), int(QCalendarWidget::NoVerticalHeader));
    auto *verticalHeaderLabel = new QLabel(tr("&Vertical header:"), m_generalOptionsGroupBox);
    verticalHeaderLabel->setBuddy(m_verticalHeaderCombo);

    // Connected after the combos are filled, so adding entries and choosing defaults runs no slot
    // on half-built controls.
    connect(m_localeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Calendar::localeChanged);
    connect(m_firstDayCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Calendar::firstDayChanged);
    connect(m_selectionModeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Calendar::selectionModeChanged);
    connect(m_gridCheckBox, &QCheckBox::toggled, m_calendar, &QCalendarWidget::setGridVisible);
    connect(m_navigationCheckBox, &QCheckBox::toggled, m_calendar, &QCalendarWidget::setNavigationBarVisible);
    connect(m_horizontalHeaderCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Calendar::horizontalHeaderChanged);
    connect(m_verticalHeaderCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Calendar::verticalHeaderChanged);

    auto *checkBoxLayout = new QHBoxLayout;
    checkBoxLayout->addWidget(m_gridCheckBox);
    checkBoxLayout->addStretch();
    checkBoxLayout->addWidget(m_navigationCheckBox);

    auto *outerLayout = new QGridLayout(m_generalOptionsGroupBox);
    outerLayout->addWidget(localeLabel, 0, 0);
    outerLayout->addWidget(m_localeCombo, 0, 1);
    outerLayout->addWidget(firstDayLabel, 1, 0);
    outerLayout->addWidget(m_firstDayCombo, 1, 1);
    outerLayout->addWidget(selectionModeLabel, 2, 0);
    outerLayout->addWidget(m_selectionModeCombo, 2, 1);
    outerLayout->addLayout(checkBoxLayout, 3, 0, 1, 2);
    outerLayout->addWidget(horizontalHeaderLabel, 4, 0);
    outerLayout->addWidget(m_horizontalHeaderCombo, 4, 1);
    outerLayout->addWidget(verticalHeaderLabel, 5, 0);
    outerLayout->addWidget(m_verticalHeaderCombo, 5, 1);

    // The defaults were chosen before the signals were connected, so they are pushed to the
    // calendar here: Sunday, single selection, short day names and ISO week numbers.
    firstDayChanged(m_firstDayCombo->currentIndex());
    selectionModeChanged(m_selectionModeCombo->currentIndex());
    horizontalHeaderChanged(m_horizontalHeaderCombo->currentIndex());
    verticalHeaderChanged(m_verticalHeaderCombo->currentIndex());
}

void Calendar::createDatesGroupBox()
{
    m_datesGroupBox = new QGroupBox(tr("Dates"), this);
    const QString format = QStringLiteral("MMM d yyyy");

    m_minimumDateEdit = new QDateEdit(m_datesGroupBox);
    m_minimumDateEdit->setDisplayFormat(format);
    // The editors keep the calendar's initial limits as their range; later changes of its minimum
    // or maximum do not narrow what can be entered.
    m_minimumDateEdit->setDateRange(m_calendar->minimumDate(), m_calendar->maximumDate());
    m_minimumDateEdit->setDate(m_calendar->minimumDate());
    auto *minimumDateLabel = new QLabel(tr("&Minimum Date:"), m_datesGroupBox);
    minimumDateLabel->setBuddy(m_minimumDateEdit);

    m_currentDateEdit = new QDateEdit(m_datesGroupBox);
    m_currentDateEdit->setDisplayFormat(format);
    m_currentDateEdit->setDateRange(m_calendar->minimumDate(), m_calendar->maximumDate());
    m_currentDateEdit->setDate(m_calendar->selectedDate());
    auto *currentDateLabel = new QLabel(tr("&Current Date:"), m_datesGroupBox);
    currentDateLabel->setBuddy(m_currentDateEdit);

    m_maximumDateEdit = new QDateEdit(m_datesGroupBox);
    m_maximumDateEdit->setDisplayFormat(format);
    m_maximumDateEdit->setDateRange(m_calendar->minimumDate(), m_calendar->maximumDate());
    m_maximumDateEdit->setDate(m_calendar->maximumDate());
    auto *maximumDateLabel = new QLabel(tr("Ma&ximum Date:"), m_datesGroupBox);
    maximumDateLabel->setBuddy(m_maximumDateEdit);

    // Editor and calendar update each other. The loop ends because setting a date that is already
    // held emits no further change signal.
    connect(m_currentDateEdit, &QDateEdit::dateChanged, m_calendar, &QCalendarWidget::setSelectedDate);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &Calendar::selectedDateChanged);
    connect(m_minimumDateEdit, &QDateEdit::dateChanged, this, &Calendar::minimumDateChanged);
    connect(m_maximumDateEdit, &QDateEdit::dateChanged, this, &Calendar::maximumDateChanged);

    auto *layout = new QGridLayout(m_datesGroupBox);
    layout->addWidget(minimumDateLabel, 0, 0);
    layout->addWidget(m_minimumDateEdit, 0, 1);
    layout->addWidget(currentDateLabel, 1, 0);
    layout->addWidget(m_currentDateEdit, 1, 1);
    layout->addWidget(maximumDateLabel, 2, 0);
    layout->addWidget(m_maximumDateEdit, 2, 1);
    layout->setRowStretch(3, 1);
}

// The combo's parent is m_textFormatsGroupBox, so that box must be created first. The QColor
// stored with each entry is what the format slots read back.
QComboBox *Calendar::createColorComboBox(const QString &name)
{
    auto *combo = new QComboBox(m_textFormatsGroupBox);
    combo->setObjectName(name);
    combo->addItem(tr("Red"), QColor(Qt::red));
    combo->addItem(tr("Blue"), QColor(Qt::blue));
    combo->addItem(tr("Black"), QColor(Qt::black));
    combo->addItem(tr("Magenta"), QColor(Qt::magenta));
    return combo;
}

void Calendar::createTextFormatsGroupBox()
{
    m_textFormatsGroupBox = new QGroupBox(tr("Text Formats"), this);

    m_weekdayColorCombo = createColorComboBox(QStringLiteral("weekdayColorCombo"));
    // The lookup works in a translated program too, because the entry was made from the same tr()
    // source text in the same class.
    m_weekdayColorCombo->setCurrentIndex(m_weekdayColorCombo->findText(tr("Black")));
    auto *weekdayColorLabel = new QLabel(tr("&Weekday color:"), m_textFormatsGroupBox);
    weekdayColorLabel->setBuddy(m_weekdayColorCombo);

    m_weekendColorCombo = createColorComboBox(QStringLiteral("weekendColorCombo"));
    m_weekendColorCombo->setCurrentIndex(m_weekendColorCombo->findText(tr("Red")));
    auto *weekendColorLabel = new QLabel(tr("Week&end color:"), m_textFormatsGroupBox);
    weekendColorLabel->setBuddy(m_weekendColorCombo);

    m_headerTextFormatCombo = new QComboBox(m_textFormatsGroupBox);
    m_headerTextFormatCombo->setObjectName(QStringLiteral("headerTextFormatCombo"));
    m_headerTextFormatCombo->addItem(tr("Bold"));
    m_headerTextFormatCombo->addItem(tr("Italic"));
    m_headerTextFormatCombo->addItem(tr("Plain"));
    auto *headerTextFormatLabel = new QLabel(tr("&Header text:"), m_textFormatsGroupBox);
    headerTextFormatLabel->setBuddy(m_headerTextFormatCombo);

    m_firstFridayCheckBox = new QCheckBox(tr("&First Friday in blue"), m_textFormatsGroupBox);
    m_firstFridayCheckBox->setObjectName(QStringLiteral("firstFridayCheckBox"));
    m_mayFirstCheckBox = new QCheckBox(tr("May &1 in red"), m_textFormatsGroupBox);
    m_mayFirstCheckBox->setObjectName(QStringLiteral("mayFirstCheckBox"));

    // Both slots hang on one signal and Qt calls them in connection order. weekdayFormatChanged
    // must come first, since reformatCalendarPage copies weekday colours from the calendar into
    // single dates; the other way round, those dates would keep the previous colour.
    connect(m_weekdayColorCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Calendar::weekdayFormatChanged);
    connect(m_weekdayColorCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Calendar::reformatCalendarPage);
    connect(m_weekendColorCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Calendar::weekendFormatChanged);
    connect(m_weekendColorCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Calendar::reformatCalendarPage);
    connect(m_headerTextFormatCombo, &QComboBox::currentTextChanged, this, &Calendar::reformatHeaders);
    connect(m_firstFridayCheckBox, &QCheckBox::toggled, this, &Calendar::reformatCalendarPage);
    connect(m_mayFirstCheckBox, &QCheckBox::toggled, this, &Calendar::reformatCalendarPage);

    auto *checkBoxLayout = new QHBoxLayout;
    checkBoxLayout->addWidget(m_firstFridayCheckBox);
    checkBoxLayout->addStretch();
    checkBoxLayout->addWidget(m_mayFirstCheckBox);

    auto *outerLayout = new QGridLayout(m_textFormatsGroupBox);
    outerLayout->addWidget(weekdayColorLabel, 0, 0);
    outerLayout->addWidget(m_weekdayColorCombo, 0, 1);
    outerLayout->addWidget(weekendColorLabel, 1, 0);
    outerLayout->addWidget(m_weekendColorCombo, 1, 1);
    outerLayout->addWidget(headerTextFormatLabel, 2, 0);
    outerLayout->addWidget(m_headerTextFormatCombo, 2, 1);
    outerLayout->addLayout(checkBoxLayout, 3, 0, 1, 2);

    // The defaults are applied by hand here too; the page comes last because it reads the weekday
    // formats set just before it.
    weekdayFormatChanged();
    weekendFormatChanged();
    reformatHeaders();
    reformatCalendarPage();
}

// Gives the calendar the entry's locale, then moves the first-day combo to that locale's first
// weekday; a change of index runs firstDayChanged through the signal. A week starting on Monday is
// looked up as 1 and found at index 1; a result of -1 leaves the combo alone.
void Calendar::localeChanged(int index)
{
    const QLocale newLocale = m_localeCombo->itemData(index).toLocale();
    m_calendar->setLocale(newLocale);
    const int firstDayIndex = m_firstDayCombo->findData(int(newLocale.firstDayOfWeek()));
    if (firstDayIndex >= 0)
        m_firstDayCombo->setCurrentIndex(firstDayIndex);
}

// The index must name an entry: for any other, itemData is an invalid variant that converts to 0,
// and 0 is no Qt::DayOfWeek.
void Calendar::firstDayChanged(int index)
{
    m_calendar->setFirstDayOfWeek(Qt::DayOfWeek(m_firstDayCombo->itemData(index).toInt()));
}

void Calendar::selectionModeChanged(int index)
{
    m_calendar->setSelectionMode(
        QCalendarWidget::SelectionMode(m_selectionModeCombo->itemData(index).toInt()));
}

void Calendar::horizontalHeaderChanged(int index)
{
    m_calendar->setHorizontalHeaderFormat(
        QCalendarWidget::HorizontalHeaderFormat(m_horizontalHeaderCombo->itemData(index).toInt()));
}

void Calendar::verticalHeaderChanged(int index)
{
    m_calendar->setVerticalHeaderFormat(
        QCalendarWidget::VerticalHeaderFormat(m_verticalHeaderCombo->itemData(index).toInt()));
}

// Also runs when the calendar moves the selection itself, for example because a new limit excludes
// the selected date.
void Calendar::selectedDateChanged()
{
    m_currentDateEdit->setDate(m_calendar->selectedDate());
}

// A minimum later than the maximum makes QCalendarWidget raise the maximum to it, so the other
// editor is read back: with a maximum of 2000-01-01, a minimum of 2010-06-15 moves both to
// 2010-06-15. Setting that editor runs maximumDateChanged, which finds the values already equal,
// and the exchange stops.
void Calendar::minimumDateChanged(QDate date)
{
    m_calendar->setMinimumDate(date);
    m_maximumDateEdit->setDate(m_calendar->maximumDate());
}

// Mirror of minimumDateChanged: a maximum earlier than the minimum pulls the minimum down with it.
void Calendar::maximumDateChanged(QDate date)
{
    m_calendar->setMaximumDate(date);
    m_minimumDateEdit->setDate(m_calendar->minimumDate());
}

void Calendar::weekdayFormatChanged()
{
    QTextCharFormat format;
    format.setForeground(
        qvariant_cast<QColor>(m_weekdayColorCombo->itemData(m_weekdayColorCombo->currentIndex())));
    for (Qt::DayOfWeek day : {Qt::Monday, Qt::Tuesday, Qt::Wednesday, Qt::Thursday, Qt::Friday})
        m_calendar->setWeekdayTextFormat(day, format);
}

void Calendar::weekendFormatChanged()
{
    QTextCharFormat format;
    format.setForeground(
        qvariant_cast<QColor>(m_weekendColorCombo->itemData(m_weekendColorCombo->currentIndex())));
    m_calendar->setWeekdayTextFormat(Qt::Saturday, format);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, format);
}

// Starts from an empty format each time, so "Plain", which matches neither branch, also removes an
// earlier bold or italic.
void Calendar::reformatHeaders()
{
    const QString text = m_headerTextFormatCombo->currentText();
    QTextCharFormat format;
    if (text == tr("Bold"))
        format.setFontWeight(QFont::Bold);
    else if (text == tr("Italic"))
        format.setFontItalic(true);
    m_calendar->setHeaderTextFormat(format);
}

// Colours the first Friday of the month shown and May 1 of the year shown. A date format outranks
// the weekday format and stays until replaced, so an unticked box has to write the weekday colour
// back rather than do nothing.
void Calendar::reformatCalendarPage()
{
    // The calendar may change its page while the panels are still built.
    if (!m_firstFridayCheckBox || !m_mayFirstCheckBox)
        return;
    const QDate mayFirst(m_calendar->yearShown(), 5, 1);
    // Takes at most six steps: August 1 2024 is a Thursday, so one step gives August 2.
    QDate firstFriday(m_calendar->yearShown(), m_calendar->monthShown(), 1);
    while (firstFriday.dayOfWeek() != Qt::Friday)
        firstFriday = firstFriday.addDays(1);

    QTextCharFormat firstFridayFormat;
    if (m_firstFridayCheckBox->isChecked())
        firstFridayFormat.setForeground(Qt::blue);
    else
        firstFridayFormat.setForeground(m_calendar->weekdayTextFormat(Qt::Friday).foreground());
    m_calendar->setDateTextFormat(firstFriday, firstFridayFormat);

    // Written after the first Friday, so red wins when both boxes are ticked and the dates
    // coincide, as on May 1 2020, a Friday.
    if (m_mayFirstCheckBox->isChecked()) {
        QTextCharFormat mayFirstFormat;
        mayFirstFormat.setForeground(Qt::red);
        m_calendar->setDateTextFormat(mayFirst, mayFirstFormat);
    } else if (!m_firstFridayCheckBox->isChecked() || firstFriday != mayFirst) {
        // Skipped when it would wipe the blue: with only the Friday box ticked and May 2020 on
        // show, May 1 is the first Friday and keeps its colour.
        m_calendar->setDateTextFormat(mayFirst,
                                      m_calendar->weekdayTextFormat(Qt::DayOfWeek(mayFirst.dayOfWeek())));
    }
}
