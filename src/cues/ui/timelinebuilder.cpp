/*
 * Edits one timeline store through its model. setTimeLine records the objects to work with,
 * setStore notes the store's uuid, and store() looks it up afresh at each use, so the slots stop
 * quietly once the store is gone. A choice in the object list goes out through setStoreLine, and
 * storeModified selects the matching item when the model reports a change. on_loadPath_clicked
 * hands a file to importPath, which checks and parses it before it replaces the points.
 */
#include "cues/ui/timelinebuilder.h"

#include "core/prompt.h"
#include "core/showsettings.h"
#include "core/utils.h"
#include "cues/cue.h"
#include "cues/target.h"
#include "cues/ui/timelinedesigner.h"
#include "cues/ui/timelinepathfile.h"
#include "motion/axis.h"
#include "motion/construct.h"
#include "motion/items.h"
#include "ui_timelinebuilder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <memory>

TimeLineBuilder::TimeLineBuilder(QWidget *parent) : QWidget(parent), ui(new Ui::TimeLineBuilder)
{
    ui->setupUi(this);
}

TimeLineBuilder::TimeLineBuilder(Items *items, TimeLine *timeLine, ShowSettings *showSettings,
                                 TimeLine::TimeLineStore *store, QWidget *parent)
    : TimeLineBuilder(parent)
{
    setTimeLine(timeLine, items, showSettings, store);
}

TimeLineBuilder::~TimeLineBuilder()
{
    // storeModified works on ui, so the connections are cut before ui is deleted; the QObject
    // destructor would cut them only afterwards.
    disconnect(m_storeModifiedConnection);
    disconnect(m_settingsConnection);
    delete ui;
}

TimeLineDesigner *TimeLineBuilder::designer() const
{
    return ui->widget;
}

void TimeLineBuilder::setTimeLine(TimeLine *timeLine, Items *items, ShowSettings *showSettings,
                                  TimeLine::TimeLineStore *store)
{
    m_timeLine = timeLine;
    m_items = items;
    m_showSettings = showSettings;
    // Dropping the earlier connection keeps a second call from leaving two, or one to settings no
    // longer used. With null settings none is made.
    disconnect(m_settingsConnection);
    if (showSettings)
        m_settingsConnection =
            connect(showSettings, &ShowSettings::settingsChanged, this, &TimeLineBuilder::settingsChanged);
    if (store)
        setStore(store);
}

TimeLine::TimeLineStore *TimeLineBuilder::store() const
{
    if (!m_timeLine || m_storeUuid.isNull())
        return nullptr;
    return m_timeLine->findStore(m_storeUuid);
}

QString TimeLineBuilder::objectText(const QString &constructName, int axisType)
{
    return constructName + QLatin1Char(':') + Utils::capitalise(Axis::typeToText(axisType));
}

QString TimeLineBuilder::pointName(const QString &storeName, const QString &constructName, int axisType,
                                   int value)
{
    // For store "Intro", construct "Object 1", axis Z and value 250 this gives "Intro Object
    // 1:Z->250".
    return storeName + QLatin1Char(' ') + objectText(constructName, axisType) + QStringLiteral("->") +
           QString::number(value);
}

void TimeLineBuilder::setStore(TimeLine::TimeLineStore *store)
{
    // The pointer must be the very store the model holds under that uuid. Anything else is refused
    // and the earlier binding stays.
    if (!m_timeLine || !store || m_timeLine->findStore(store->uuid) != store)
        return;
    m_storeUuid = store->uuid;
    disconnect(m_storeModifiedConnection);
    m_storeModifiedConnection =
        connect(m_timeLine, &TimeLine::storeModified, this, &TimeLineBuilder::storeModified);
    // Called directly to set the title at once. The selection it makes still refers to the old
    // list, so selectLine runs again after the list is filled.
    storeModified(store);

    // clear() and the first addItem on an empty combo box change the current index. Without the
    // flag, binding a store would send the first item's line as if the user had chosen it.
    m_updating = true;
    ui->comboBox->clear();
    if (m_items) {
        for (Construct *construct : *m_items->constructs()) {
            // The loop counts through the axis types, so it relies on X to Circuit being
            // consecutive values. Types the construct lacks or has inactive get no item.
            for (int type = Axis::X; type <= Axis::Circuit; ++type) {
                Axis *axis = construct->findAxis(type);
                if (!axis || !axis->getSetting(Axis::Active).toBool())
                    continue;
                TimeLine::StoreLine line;
                line.uuid = construct->uuid();
                line.axis = type;
                line.index = LineIndex;
                // The item carries its line as text. selectLine searches for exactly this text and
                // on_comboBox_currentIndexChanged reads the line back from it, so all three must
                // use the same form.
                ui->comboBox->addItem(objectText(construct->getSetting(0).toString(), type),
                                      TimeLine::lineToText(line));
            }
        }
    }
    selectLine(store);
    m_updating = false;
}

void TimeLineBuilder::selectLine(const TimeLine::TimeLineStore *store)
{
    // The earlier value is restored, not plain false, because setStore calls this within its own
    // guarded stretch.
    const bool wasUpdating = m_updating;
    m_updating = true;
    // findData gives -1 for a line without an item, such as one whose axis was inactive when the
    // list was built, and index -1 clears the selection.
    ui->comboBox->setCurrentIndex(ui->comboBox->findData(TimeLine::lineToText(store->line), Qt::UserRole,
                                                         Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_updating = wasUpdating;
}

void TimeLineBuilder::showWindow()
{
    show();
    raise();
}

void TimeLineBuilder::storeModified(TimeLine::TimeLineStore *store)
{
    // The model signals changes of all its stores; only the bound one passes. After its removal
    // store() is null and nothing passes.
    if (!store || store != this->store())
        return;
    setWindowTitle(QStringLiteral("Timeline Builder: ") + store->name);
    selectLine(store);
}

void TimeLineBuilder::settingsChanged(ShowSettings *showSettings)
{
    Q_UNUSED(showSettings)
}

void TimeLineBuilder::on_comboBox_currentIndexChanged(int index)
{
    // Skips selections made by code, and the index -1 of a cleared selection.
    if (m_updating || index < 0)
        return;
    TimeLine::TimeLineStore *store = this->store();
    if (!store)
        return;
    const QJsonDocument document =
        QJsonDocument::fromJson(ui->comboBox->itemData(index, Qt::UserRole).toString().toLatin1());
    m_timeLine->setStoreLine(store, TimeLine::lineFromJson(document.object()), true);
}

void TimeLineBuilder::on_loadPath_clicked()
{
    const QString fileName =
        Prompt::instance()->openFileName(this, QStringLiteral("Select a path file to load"), QDir::homePath(),
                                         QStringLiteral("CVS file (*.csv)"));
    if (!fileName.isEmpty())
        importPath(fileName);
}

void TimeLineBuilder::say(const QString &text)
{
    Prompt::instance()->message(nullptr, Prompt::Icon::None, QString(), text);
}

// Every check that can refuse the import comes before the first removal, so a refused file leaves
// the points as they were. A missing store, or a file that is empty or cannot be opened, ends it
// without a message.
void TimeLineBuilder::importPath(const QString &fileName)
{
    TimeLine::TimeLineStore *store = this->store();
    if (!store)
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return;

    // The object first: a store without one says so whatever the file holds.
    Construct *construct = m_items ? m_items->findConstruct(store->line.uuid) : nullptr;
    const int axisType = store->line.axis;
    // The axis is checked as well as the construct because each new point gets a target on that
    // axis.
    if (!construct || !construct->findAxis(axisType)) {
        say(QStringLiteral("Object must be selected first"));
        return;
    }
    // Checked before reading, so that a file already known to be too large is not loaded.
    if (file.size() > TimeLinePathFile::MaxFileBytes) {
        say(TimeLinePathFile::oversizeMessage());
        return;
    }
    // No more than the limit and one byte: a file that grows while it is
    // read is still refused.
    const QByteArray bytes = file.read(TimeLinePathFile::MaxFileBytes + 1);
    file.close();
    if (bytes.size() > TimeLinePathFile::MaxFileBytes) {
        say(TimeLinePathFile::oversizeMessage());
        return;
    }
    const TimeLinePathFile::Result result = TimeLinePathFile::parse(bytes);
    if (result.verdict != TimeLinePathFile::Verdict::Ok) {
        say(TimeLinePathFile::verdictMessage(result.verdict));
        return;
    }

    // The loop runs over a copy of the list, so it stays valid if store->cues changes while
    // removals are sent.
    const QList<Cue *> previous = store->cues;
    for (Cue *cue : previous)
        m_timeLine->removeCue(store, cue, true);

    // Each point is built in a list of the builder's own, never in the
    // store's: the mirror's store changes only through the echoes. Its
    // local setters are connected to nothing, and it is gone after the send.
    const QString constructName = construct->getSetting(0).toString();
    // m_items is not null here: construct was found through it.
    QList<Device *> *devices = m_items->devices();
    QList<Cue *> scratch;
    for (const TimeLinePathFile::Sample &sample : result.samples) {
        // The unique_ptr owns the cue for one pass of the loop, so insertCue has to be done with
        // it when it returns.
        auto point =
            std::make_unique<Cue>(nullptr, pointName(store->name, constructName, axisType, sample.value),
                                  Cue::TimeLineKind, &scratch, devices, m_showSettings, QString());
        // A sample of 1500 ms and value 20 becomes the time text "1.500" and a position target of
        // 20.0.
        point->setTime(TimeLinePathFile::secondsText(sample.timeMs), false);
        point->setAxisTargetValue(construct, axisType, Target::Position, double(sample.value), false);
        m_timeLine->insertCue(store, point.get(), true);
        // Taken off the list before the unique_ptr frees the cue, so the next pass finds no
        // dangling pointer in scratch.
        scratch.removeOne(point.get());
    }
    say(QStringLiteral("List successfully updated with %1 values. Previous values have been removed.")
            .arg(result.samples.size()));
}
