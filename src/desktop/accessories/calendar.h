#pragma once

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QLabel;

// The calendar accessory: a month calendar (1900-01-01 to 3000-01-01) with
// ISO week numbers, weekdays black, weekends red and bold day-name headers,
// the week starting on Monday. Three option panels (general options, dates,
// text formats) are built and wired, then hidden: the window shows the
// calendar in the state their default choices give it. GUI thread.
class Calendar : public QWidget
{
    Q_OBJECT

public:
    explicit Calendar(QWidget *parent = nullptr);

    QCalendarWidget *calendar() const { return m_calendar; }

private slots:
    void localeChanged(int index);
    void firstDayChanged(int index);
    void selectionModeChanged(int index);
    void horizontalHeaderChanged(int index);
    void verticalHeaderChanged(int index);
    void selectedDateChanged();
    void minimumDateChanged(QDate date);
    void maximumDateChanged(QDate date);
    void weekdayFormatChanged();
    void weekendFormatChanged();
    void reformatHeaders();
    void reformatCalendarPage();

private:
    void createPreviewGroupBox();
    void createGeneralOptionsGroupBox();
    void createDatesGroupBox();
    void createTextFormatsGroupBox();
    void fillLocaleCombo();
    QComboBox *createColorComboBox(const QString &name);

    QGroupBox *m_previewGroupBox = nullptr;
    QGridLayout *m_previewLayout = nullptr;
    QCalendarWidget *m_calendar = nullptr;

    QGroupBox *m_generalOptionsGroupBox = nullptr;
    QComboBox *m_localeCombo = nullptr;
    QComboBox *m_firstDayCombo = nullptr;
    QComboBox *m_selectionModeCombo = nullptr;
    QCheckBox *m_gridCheckBox = nullptr;
    QCheckBox *m_navigationCheckBox = nullptr;
    QComboBox *m_horizontalHeaderCombo = nullptr;
    QComboBox *m_verticalHeaderCombo = nullptr;

    QGroupBox *m_datesGroupBox = nullptr;
    QDateEdit *m_minimumDateEdit = nullptr;
    QDateEdit *m_currentDateEdit = nullptr;
    QDateEdit *m_maximumDateEdit = nullptr;

    QGroupBox *m_textFormatsGroupBox = nullptr;
    QComboBox *m_weekdayColorCombo = nullptr;
    QComboBox *m_weekendColorCombo = nullptr;
    QComboBox *m_headerTextFormatCombo = nullptr;
    QCheckBox *m_firstFridayCheckBox = nullptr;
    QCheckBox *m_mayFirstCheckBox = nullptr;
};
