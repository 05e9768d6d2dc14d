// The system's own element kinds, registered on the registry's first use.
#include "dashboard/ui/dbvstatedisplay.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "dashboard/ui/elementregistry.h"

void ElementRegistry::registerStandardKinds()
{
    // The gauges and the time plot register here as they are added:
    // insert(name, kind, icon, factory).
    insert(QString::fromLatin1(DbvValueDisplay::Name), 2, QIcon(),
           [] { return new DbvValueDisplay(nullptr); });
    insert(QString::fromLatin1(DbvStateDisplay::Name), 2, QIcon(),
           [] { return new DbvStateDisplay(nullptr); });
}
