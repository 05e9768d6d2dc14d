#include "core/labjack.h"

LabJack::LabJack(QObject *parent) : QObject(parent) {}
