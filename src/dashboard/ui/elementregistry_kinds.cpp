// The system's own element kinds, registered on the registry's first use.
#include "dashboard/ui/elementregistry.h"

void ElementRegistry::registerStandardKinds()
{
    // The value and state displays, gauges and the time plot register
    // here as they are added: insert(name, kind, icon, factory).
}
