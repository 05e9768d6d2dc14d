/*
 * Fills the list once from two sources and tags each row with a uuid, not a pointer. On a
 * double-click addCueToPlayback looks that uuid up again in both sources, so an entry deleted in
 * the meantime finds nothing and emits no signal.
 */
#include "loadcue.h"

#include "ui_loadcue.h"

#include "cues/cue.h"
#include "cues/simplecue.h"

#include <QListWidgetItem>

LoadCue::LoadCue(SimpleCue *simpleCue, TimeCue *timeCue, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::LoadCue>()), simpleCue(simpleCue), timeCue(timeCue)
{
    // A window of its own, though the panel owns it.
    setWindowFlags(windowFlags() | Qt::Window);
    ui->setupUi(this);
    if (simpleCue) {
        for (Cue *cue : simpleCue->topCues()) {
            auto *item = new QListWidgetItem(cue->name(), ui->cueList);
            item->setData(Qt::UserRole, cue->uuid().toRfc4122());
        }
    }
    if (timeCue) {
        for (TimeCue::TimeCueStore *store : timeCue->stores()) {
            auto *item = new QListWidgetItem(store->name, ui->cueList);
            item->setData(Qt::UserRole, store->uuid.toRfc4122());
        }
    }
    connect(ui->cueList, &QListWidget::itemDoubleClicked, this, &LoadCue::addCueToPlayback);
}

// Defined here because unique_ptr needs the complete Ui::LoadCue to delete it, and the header only
// declares that type.
LoadCue::~LoadCue() = default;

void LoadCue::addCueToPlayback(QListWidgetItem *item)
{
    const QVariant data = item ? item->data(Qt::UserRole) : QVariant();
    if (data.isValid()) {
        const QUuid uuid = QUuid::fromRfc4122(data.toByteArray());
        if (Cue *cue = simpleCue ? simpleCue->findCue(uuid) : nullptr)
            emit cueSelected(cue);
        if (TimeCue::TimeCueStore *store = timeCue ? timeCue->findStore(uuid) : nullptr)
            emit storeSelected(store);
    }
    // Reached after a failed lookup or a null item too. deleteLater keeps the window and its list
    // alive until this slot has returned.
    close();
    deleteLater();
}
