/*
 * Turns the elements on a board into the JSON that a page stores, and back. Saving walks the
 * board's layout and has each dashboard element write its own settings and parameters; loading
 * creates each element by its registered name and hands those two parts back to it. Both
 * directions meet in the four keys of an entry, so a key changed on one side must change on the
 * other.
 */
#include "dashboard/ui/dbvpageoperations.h"

#include "dashboard/dbvpage.h"
#include "dashboard/ui/dbvcanvas.h"
#include "dashboard/ui/dbvdashboardelement.h"
#include "dashboard/ui/dbvlayoutreactive.h"
#include "dashboard/ui/elementregistry.h"

#include <QJsonArray>

namespace DbvPageOperations {

QJsonObject elementsJson(const DbvPage &page, DbvCanvas *canvas)
{
    QJsonObject json = page.pageInfoJson();
    QJsonArray elements;
    // Without a canvas or layout the loop does not run: the page information comes back with an
    // empty array, which save() then stores.
    DbvLayoutReactive *layout = canvas ? canvas->layout() : nullptr;
    for (int i = 0; layout && i < layout->elementCount(); ++i) {
        auto *element = qobject_cast<DbvDashboardElement *>(layout->elementAt(i));
        if (!element)
            continue;
        QJsonObject settings;
        element->saveSettingsJson(settings);
        QJsonArray parameters;
        element->saveParametersJson(parameters);
        // The geometry is asked for by layout index, which also counts the skipped elements, and
        // not by the position in the array.
        elements.append(QJsonObject{{QStringLiteral("name"), element->elementName()},
                                    {QStringLiteral("el-geo"), layout->geometryToJson(i)},
                                    {QStringLiteral("el-set"), settings},
                                    {QStringLiteral("el-config"), parameters}});
    }
    json.insert(QStringLiteral("elements"), elements);
    return json;
}

void elementsFromJson(const QJsonObject &json, DbvCanvas *canvas)
{
    DbvLayoutReactive *layout = canvas ? canvas->layout() : nullptr;
    const QJsonValue elements = json.value(QStringLiteral("elements"));
    if (!layout || !elements.isArray())
        return;
    for (const QJsonValue &value : elements.toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        const QJsonValue name = entry.value(QStringLiteral("name"));
        const QJsonValue geometry = entry.value(QStringLiteral("el-geo"));
        if (!name.isString() || !geometry.isObject())
            continue;
        const QRect cells = DbvLayoutReactive::geometryFromJson(geometry.toObject());
        DbvDashboardElement *element = ElementRegistry::create(name.toString());
        if (!element)
            continue;
        // Initialization comes first, because an element such as DbvPlotTime makes curves for
        // loaded parameters only once its axis rect exists. Parameters come last, after the
        // placement that may delete the element.
        element->initializeElement(canvas);
        const QJsonValue settings = entry.value(QStringLiteral("el-set"));
        if (settings.isObject())
            element->loadSettingsJson(settings.toObject());
        // The layout deletes an element it cannot place.
        if (!layout->addElementInCells(element, cells))
            continue;
        const QJsonValue parameters = entry.value(QStringLiteral("el-config"));
        if (parameters.isArray())
            element->loadParametersJson(parameters.toArray());
    }
}

void save(DbvPage *page, DbvCanvas *canvas)
{
    if (!page)
        return;
    page->saveElements(elementsJson(*page, canvas));
}

void load(const DbvPage *page, DbvCanvas *canvas)
{
    if (!page)
        return;
    // Empty when the page holds no elements object: nothing is created.
    elementsFromJson(page->elementsJson(), canvas);
}

} // namespace DbvPageOperations
