#pragma once

#include <QObject>

// A link that drives a construct through the device realising it.
// Currently holds only what the show document and the items container use.
class Link final : public QObject
{
    Q_OBJECT
public:
    // Engine tick on the back end (period in ms).
    void update(int period);
};
