#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// The dashboard project kept in a show.
// Currently holds only what the show document and the items container use.
class DbvProject final : public QObject
{
    Q_OBJECT
public:
    explicit DbvProject(QObject *parent = nullptr);

    // Deletes every page and every parameter configuration.
    void clear();
    // Clears the project, reads "creation-date", "modification-date" and
    // "name" when they are strings and the pages of "pages"; emits loaded.
    void fromJson(const QJsonObject &json);
    // {"creation-date", "modification-date", "name", "pages": [...]}
    QJsonObject toJson() const;

signals:
    void pageSaved();
    void loaded();

private:
    QString m_creationDate;
    QString m_modificationDate;
    QString m_name;
};
