/*
 * Defines the `lcWagon` category declared in the header, silent below info by default.
 */
#include "wagon/wagontraces.h"

Q_LOGGING_CATEGORY(lcWagon, "tarvel.wagon", QtInfoMsg)
