/*
 * Sets up one key filter per show mirror whose callback stops all items, and finds it again among
 * the mirror's direct children.
 */
#include "desktop/showstopkey.h"

#include "motion/items.h"
#include "motion/ui/stopkeyfilter.h"
#include "show/showdata.h"

#include <QPointer>

StopKeyFilter *ShowStopKey::install(ShowData *mirror)
{
    if (!mirror)
        return nullptr;
    if (auto *installed = mirror->findChild<StopKeyFilter *>(QString(), Qt::FindDirectChildrenOnly))
        return installed;
    // Turns null once the mirror is destroyed.
    const QPointer<ShowData> show(mirror);
    return StopKeyFilter::forApplication(mirror, [show] {
        if (show && show->items())
            show->items()->stopAll(true);
    });
}
