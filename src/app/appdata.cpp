#include "app/appdata.h"

AppData::AppData(Access *clientAccess, QObject *parent) : QObject(parent), m_access(clientAccess) {}
