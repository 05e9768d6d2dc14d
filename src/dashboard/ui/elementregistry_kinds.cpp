// The system's own element kinds, registered on the registry's first use,
// in the order the element picker lists them.
#include "dashboard/ui/dbvplottime.h"
#include "dashboard/ui/dbvstatedisplay.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "dashboard/ui/dbvvaluegaugehorizontal.h"
#include "dashboard/ui/dbvvaluegaugeradial.h"
#include "dashboard/ui/dbvvaluegaugevertical.h"
#include "dashboard/ui/elementregistry.h"

// Outside any namespace, as the resource's function is global.
static void initElementIconsResource()
{
    // A resource linked in from a static library registers itself only when something refers to
    // it, and this macro is that reference. Running it more than once does no harm.
    Q_INIT_RESOURCE(elementicons);
}

// Each registration is a function-local static, so it is built when control first passes its line
// and a second call adds nothing. The statements run from top to bottom, which makes their order
// the registration order: put a new kind where the picker should list it.
void ElementRegistry::registerStandardKinds()
{
    // Comes before the registrations so that the ":/elements/" paths they hand over can already be
    // resolved.
    initElementIconsResource();
    using Element = DbvDashboardElement;
    // The one kind here registered as multi-value; the five below are single-value.
    static const ElementRegister<DbvPlotTime> plot(QString::fromLatin1(DbvPlotTime::Name),
                                                   Element::etMultiValue,
                                                   QStringLiteral(":/elements/cosine.png"));
    static const ElementRegister<DbvValueDisplay> value(QString::fromLatin1(DbvValueDisplay::Name),
                                                        Element::etSingleValue,
                                                        QStringLiteral(":/elements/variable.png"));
    static const ElementRegister<DbvValueGaugeVertical> vertical(
        QString::fromLatin1(DbvValueGaugeVertical::Name), Element::etSingleValue,
        QStringLiteral(":/elements/gauge-vertical.png"));
    static const ElementRegister<DbvValueGaugeHorizontal> horizontal(
        QString::fromLatin1(DbvValueGaugeHorizontal::Name), Element::etSingleValue,
        QStringLiteral(":/elements/gauge-horizontal.png"));
    static const ElementRegister<DbvValueGaugeRadial> radial(QString::fromLatin1(DbvValueGaugeRadial::Name),
                                                             Element::etSingleValue,
                                                             QStringLiteral(":/elements/speedometer.png"));
    static const ElementRegister<DbvStateDisplay> state(QString::fromLatin1(DbvStateDisplay::Name),
                                                        Element::etSingleValue,
                                                        QStringLiteral(":/elements/colour.png"));
}
