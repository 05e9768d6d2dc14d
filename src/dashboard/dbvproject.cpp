/*
 * Keeps the pages of a dashboard project in a map by name and converts the whole project to and
 * from JSON. Pages arrive through addPage or fromJson, and both end in insertPage, which takes
 * ownership, connects the save signal and announces the new list. The loaded and requested pages
 * are held as names, not pointers, so they are looked up afresh on each use.
 */
#include "dashboard/dbvproject.h"

#include "core/appproperties.h"
#include "core/jsonshape.h"
#include "dashboard/dbvpage.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {
QString projectDateText(const QDateTime &date)
{
    return date.isValid() ? date.toString(Qt::TextDate) : QString();
}
} // namespace

DbvProject::DbvProject(QObject *parent) : QObject(parent) {}

DbvProject::~DbvProject()
{
    clear();
}

QString DbvProject::userFolder(const AppProperties &settings)
{
    QString folder = settings.expandPath(settings.appSettingsPath());
    if (folder.isEmpty())
        return QString();
    // Strips all trailing slashes so that the suffix adds exactly one: /home/u// gives
    // /home/u/Dashboards.
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder + QStringLiteral("/Dashboards");
}

void DbvProject::clear()
{
    // The member map is emptied before the pages are deleted, so code that runs during their
    // destruction finds no dangling pointers in it.
    const QMap<QString, DbvPage *> pages = m_pages;
    m_pages.clear();
    qDeleteAll(pages);
    m_paramConfigs.clear();
    m_name.clear();
}

bool DbvProject::fromJson(const QJsonObject &json)
{
    // The dates survive this clear, so a date missing from the JSON keeps its former value, while
    // a missing name ends up empty.
    clear();
    const QJsonValue creation = json.value(QStringLiteral("creation-date"));
    if (creation.isString())
        m_creationDate = QDateTime::fromString(creation.toString(), Qt::TextDate);
    const QJsonValue modification = json.value(QStringLiteral("modification-date"));
    if (modification.isString())
        m_modificationDate = QDateTime::fromString(modification.toString(), Qt::TextDate);
    const QJsonValue name = json.value(QStringLiteral("name"));
    if (name.isString())
        m_name = name.toString();
    const QJsonValue pages = json.value(QStringLiteral("pages"));
    for (const QJsonValue entry : pages.toArray()) {
        if (!entry.isObject())
            continue;
        auto *page = new DbvPage;
        // The page has to be read before it is inserted, because its name is the map key.
        page->fromJson(entry.toObject());
        // Not addPage: the date read stays.
        insertPage(page);
    }
    emit loaded();
    return true;
}

QJsonObject DbvProject::toJson() const
{
    QJsonArray pages;
    for (DbvPage *page : m_pages)
        pages.append(page->toJson());
    static const JsonShape shape({QStringLiteral("creation-date"), QStringLiteral("modification-date"),
                                  QStringLiteral("name"), QStringLiteral("pages")});
    QJsonObject json = shape.object();
    JsonShape::setText(json, QStringLiteral("creation-date"), projectDateText(m_creationDate));
    JsonShape::setText(json, QStringLiteral("modification-date"), projectDateText(m_modificationDate));
    JsonShape::setText(json, QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("pages"), pages);
    return json;
}

bool DbvProject::addPage(DbvPage *page)
{
    if (!page)
        return false;
    // Stamped before the insert, so receivers of pagesListUpdated already see the new date.
    m_modificationDate = QDateTime::currentDateTime();
    insertPage(page);
    return true;
}

void DbvProject::insertPage(DbvPage *page)
{
    // The former page is looked up before the insert overwrites its entry, and deleted only once
    // the map holds the new one. Adding the same page again must not delete it, and the unique
    // connection keeps its saves from being forwarded twice.
    DbvPage *replaced = m_pages.value(page->name());
    m_pages.insert(page->name(), page);
    page->setParent(this);
    connect(page, &DbvPage::savingPage, this, &DbvProject::pageSaved, Qt::UniqueConnection);
    if (replaced && replaced != page)
        delete replaced;
    emit pagesListUpdated();
}

void DbvProject::setLoadedPage(const QString &pageName)
{
    m_loadedPageName = pageName;
    emit pageLoaded();
}

DbvProject::ParamConfigPtr DbvProject::paramConfig(const QString &label, const QString &description) const
{
    return m_paramConfigs.value(label).value(description);
}

void DbvProject::requestPage(const QString &pageName)
{
    if (!m_pages.contains(pageName))
        return;
    m_requestedPageName = pageName;
    emit pageRequested();
}

void DbvProject::removePage(const QString &pageName)
{
    // take() removes the entry before the page is deleted. If this was the loaded page, its name
    // stays stored and loadedPage() returns null.
    DbvPage *page = m_pages.take(pageName);
    if (!page)
        return;
    delete page;
    emit pagesListUpdated();
}
