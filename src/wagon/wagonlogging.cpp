/*
 * Defines the `lcWagon` logging category with info as its default threshold.
 */
#include "wagon/wagonlogging.h"

Q_LOGGING_CATEGORY(lcWagon, "tarvel.wagon", QtInfoMsg)
