#pragma once

#include "dashboard/dbvparamconfig.h"

#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

class AppProperties;
class DbvPage;

// The dashboard project kept in every copy of a show: its pages by name
// (owned), the page the canvas shows and the page last asked for, and the
// table of shared display configurations (empty: nothing registers one).
// Saving a page emits pageSaved, on which the show document sends the whole
// project to the back end, which loads it and sends it to every front end.
//
// Dates are written in Qt's TextDate form (local time, to the second); the
// modification date is set by adding a page and read from JSON, and
// loading keeps the date read.
//
// The page files live in folder(), set by the front end that writes them
// (userFolder()); the back end never writes page files.
//
// Thread: the thread of its show document; no lock.
class DbvProject final : public QObject
{
    Q_OBJECT
public:
    using ParamConfigPtr = QExplicitlySharedDataPointer<DbvParamConfig>;

    explicit DbvProject(QObject *parent = nullptr);
    // Deletes every page.
    ~DbvProject() override;

    // The user's settings folder (the expanded settings-folder template)
    // followed by "/Dashboards"; empty while the template needs a user and
    // nobody is logged in.
    static QString userFolder(const AppProperties &settings);

    // {"creation-date", "modification-date", "name", "pages": [pages in name
    // order]}; an invalid date is the empty string.
    QJsonObject toJson() const;
    // Clears, then reads the dates and the name when they are strings and
    // every object of "pages" as a page (a later page of the same name
    // replaces an earlier one); emits loaded(). Always true.
    bool fromJson(const QJsonObject &json);
    // Deletes every page, empties the configuration table and the name.
    // Dates, folder and the two page names stay. Emits nothing.
    void clear();

    // False for null. Takes ownership and stores the page under its name
    // (deleting a different page of that name), stamps the modification
    // date with the current local time, emits pagesListUpdated() and
    // forwards the page's savingPage() as pageSaved().
    bool addPage(DbvPage *page);

    QString loadedPageName() const { return m_loadedPageName; }
    QString requestedPageName() const { return m_requestedPageName; }
    // Stores the name and emits pageLoaded(); empty when the canvas clears.
    void setLoadedPage(const QString &pageName);
    QString folder() const { return m_folder; }
    void setFolder(const QString &folder) { m_folder = folder; }

    // The page of that name, or null.
    DbvPage *page(const QString &name) const { return m_pages.value(name); }
    DbvPage *loadedPage() const { return page(m_loadedPageName); }
    DbvPage *requestedPage() const { return page(m_requestedPageName); }
    QMap<QString, DbvPage *> pages() const { return m_pages; }
    // The shared configuration of that label and description, or null.
    ParamConfigPtr paramConfig(const QString &label, const QString &description) const;

    QDateTime creationDate() const { return m_creationDate; }
    QDateTime modificationDate() const { return m_modificationDate; }
    QString name() const { return m_name; }

public slots:
    // Stores the name and emits pageRequested() when the page exists.
    void requestPage(const QString &pageName);
    // Deletes the page and emits pagesListUpdated() when it exists; neither
    // the date changes nor pageSaved() is emitted.
    void removePage(const QString &pageName);

signals:
    void loaded();
    void pagesListUpdated();
    void pageRequested();
    void pageLoaded();
    void pageSaved();

private:
    void insertPage(DbvPage *page);

    QDateTime m_creationDate;
    QDateTime m_modificationDate;
    QString m_name;
    QString m_loadedPageName;
    QString m_requestedPageName;
    QString m_folder;
    QMap<QString, DbvPage *> m_pages;                            // owned
    QMap<QString, QMap<QString, ParamConfigPtr>> m_paramConfigs; // label -> description -> configuration
};
