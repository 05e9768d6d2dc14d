/*
 * Stacks elements of one fixed height downwards from the top of the inner rectangle. addElement()
 * first removes an element from its former layout, takeAt() and take() hand it back to the caller
 * without deleting it, and simplify() deletes whatever the list still holds.
 */
#include "dashboard/ui/dbvlayoutlist.h"

#include "dashboard/ui/dbvlayoutreactiveelement.h"
#include "platform/logcategories.h"

#include <cmath>

DbvLayoutList::DbvLayoutList()
{
    setAutoMargins(QCP::msNone);
    setMargins(QMargins(2, 2, 2, 2));
    setMinimumMargins(QMargins(2, 2, 2, 2));
}

DbvLayoutList::~DbvLayoutList()
{
    // This has to happen here, while m_elements and this class's overrides still exist; the base
    // destructor could no longer reach them.
    simplify();
}

void DbvLayoutList::addElement(QCPLayoutElement *element)
{
    if (!element) {
        qCDebug(lcDashboard) << "void DbvLayoutList::addElement(QCPLayoutElement*)"
                             << "Can't add null element";
        return;
    }
    if (element->layout())
        element->layout()->take(element);
    m_elements.append(element);
    adoptElement(element);
}

QCPLayoutElement *DbvLayoutList::takeAt(int index)
{
    QCPLayoutElement *element = elementAt(index);
    if (!element) {
        qCDebug(lcDashboard) << "virtual QCPLayoutElement* DbvLayoutList::takeAt(int)"
                             << "Attempt to take invalid index:" << index;
        return nullptr;
    }
    m_elements.removeAt(index);
    releaseElement(element);
    return element;
}

bool DbvLayoutList::take(QCPLayoutElement *element)
{
    if (!element) {
        qCDebug(lcDashboard) << "virtual bool DbvLayoutList::take(QCPLayoutElement*)"
                             << "Can't take null element";
        return false;
    }
    const int index = m_elements.indexOf(element);
    if (index < 0) {
        qCDebug(lcDashboard) << "virtual bool DbvLayoutList::take(QCPLayoutElement*)"
                             << "Element not in this layout, couldn't take";
        return false;
    }
    takeAt(index);
    return true;
}

void DbvLayoutList::simplify()
{
    while (!m_elements.isEmpty()) {
        QCPLayoutElement *element = takeAt(0);
        if (auto *reactive = qobject_cast<DbvLayoutReactiveElement *>(element))
            reactive->clearElement();
        delete element;
    }
}

void DbvLayoutList::updateLayout()
{
    double y = mRect.top();
    for (QCPLayoutElement *element : qAsConst(m_elements)) {
        // Both edges are rounded from the running double, so errors do not add up: height 20.5 and
        // spacing 1 from top 0 give tops 0, 22, 43 and heights 21, 20.
        const int top = int(std::lround(y));
        // The comparison is strict: an element ending exactly at the bottom gets the zero size as
        // well.
        if (y + m_itemHeight < mRect.top() + mRect.height())
            element->setOuterRect(
                QRect(mRect.left(), top, mRect.width(), int(std::lround(y + m_itemHeight)) - top));
        else
            element->setOuterRect(QRect(mRect.left(), top, 0, 0));
        y += m_itemHeight + m_spacing;
    }
}
