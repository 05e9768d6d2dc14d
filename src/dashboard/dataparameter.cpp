/*
 * Gives a parameter a random uuid at construction, kept until setUuid replaces it.
 */
#include "dashboard/dataparameter.h"

DataParameter::DataParameter() : m_uuid(QUuid::createUuid()) {}
