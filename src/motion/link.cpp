#include "motion/link.h"

void Link::update(int period)
{
    Q_UNUSED(period)
}
