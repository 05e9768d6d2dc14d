/*
 * Holds one dashboard page's texts, grid counts and elements, and converts the texts and counts to
 * JSON and to an INI file. The JSON object last loaded is kept as a whole: fromJson reads the page
 * information out of it into members, and toJson writes the members back into it, so other keys
 * pass through unchanged. Elements stay as JSON inside that object. Grid counts from setters and
 * from loading must pass the same range; a refused one leaves the old value.
 */
#include "dashboard/dbvpage.h"

#include "dashboard/sanitizefilename.h"
#include "platform/logcategories.h"

#include <QDebug>
#include <QDir>
#include <QJsonValue>
#include <QSettings>

namespace {
const QString kPageInfo = QStringLiteral("page-info");
const QString kPageElements = QStringLiteral("page-elements");
} // namespace

DbvPage::DbvPage(const QString &name, const QString &folder, QObject *parent)
    : QObject(parent), m_name(name), m_folder(folder)
{
    // Without a folder the path stays empty, which saveSettings later takes as nowhere to write.
    // The name is sanitized because it becomes a file name.
    if (!m_folder.isEmpty())
        m_filePath = m_folder + QLatin1Char('/') + sanitizeFileName(m_name) + QStringLiteral(".page");
}

DbvPage::DbvPage(QObject *parent) : QObject(parent) {}

// Shared by the four count setters; the last argument only names the count in the diagnostic.
bool DbvPage::setCount(int &member, int value, const char *what)
{
    if (value < 1 || value > MaxGridCount) {
        qCWarning(lcDashboard) << Prefix << "page" << m_name << what << value << "refused: outside 1 to"
                               << MaxGridCount;
        return false;
    }
    member = value;
    return true;
}

bool DbvPage::setColumns(int columns)
{
    return setCount(m_columns, columns, "columns");
}
bool DbvPage::setRows(int rows)
{
    return setCount(m_rows, rows, "rows");
}
bool DbvPage::setSingleElementColumns(int columns)
{
    return setCount(m_singleElementColumns, columns, "single-element columns");
}
bool DbvPage::setSingleElementRows(int rows)
{
    return setCount(m_singleElementRows, rows, "single-element rows");
}

QString DbvPage::backgroundPath() const
{
    if (m_folder.isEmpty() || m_background.isEmpty() || QDir::isAbsolutePath(m_background))
        return QString();
    // Cleaned before the check, so that inner steps are resolved: "a/../../b.png" becomes
    // "../b.png" and gives an empty path, while "a/../b.png" becomes "b.png" and is accepted.
    const QString relative = QDir::cleanPath(m_background);
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")))
        return QString();
    return m_folder + QLatin1Char('/') + relative;
}

QJsonObject DbvPage::pageInfoJson() const
{
    return QJsonObject{{QStringLiteral("global"), QJsonObject{{QStringLiteral("name"), m_name},
                                                              {QStringLiteral("description"), m_description},
                                                              {QStringLiteral("background"), m_background}}},
                       {QStringLiteral("layout"),
                        QJsonObject{{QStringLiteral("columns"), m_columns},
                                    {QStringLiteral("rows"), m_rows},
                                    {QStringLiteral("single-element-columns"), m_singleElementColumns},
                                    {QStringLiteral("single-element-rows"), m_singleElementRows},
                                    {QStringLiteral("custom-size"), m_customSize}}}};
}

// Takes over only values of the expected JSON type; a missing or mistyped key leaves its member as
// it was.
void DbvPage::loadPageInfo(const QJsonObject &info)
{
    const QJsonValue global = info.value(QStringLiteral("global"));
    if (global.isObject()) {
        const QJsonObject g = global.toObject();
        const auto take = [&g](const char *key, QString &member) {
            const QJsonValue v = g.value(QLatin1String(key));
            if (v.isString())
                member = v.toString();
        };
        take("name", m_name);
        take("description", m_description);
        take("background", m_background);
    }
    const QJsonValue layout = info.value(QStringLiteral("layout"));
    if (layout.isObject()) {
        const QJsonObject l = layout.toObject();
        const auto count = [this, &l](const char *key, int &member) {
            const QJsonValue v = l.value(QLatin1String(key));
            if (!v.isDouble())
                return;
            const double number = v.toDouble();
            // Checked as a double: a huge count must not wrap into range.
            if (!(number >= 1 && number <= MaxGridCount)) {
                qCWarning(lcDashboard)
                    << Prefix << "page" << m_name << key << number << "refused: outside 1 to" << MaxGridCount;
                return;
            }
            // Drops a fraction: 2.9 becomes 2, while 0.9 was refused above.
            member = int(number);
        };
        count("columns", m_columns);
        count("rows", m_rows);
        count("single-element-columns", m_singleElementColumns);
        count("single-element-rows", m_singleElementRows);
        const QJsonValue custom = l.value(QStringLiteral("custom-size"));
        if (custom.isBool())
            m_customSize = custom.toBool();
    }
}

// Not const, because the stored object is refreshed with the current members before it is
// returned.
QJsonObject DbvPage::toJson()
{
    m_json.insert(kPageInfo, pageInfoJson());
    return m_json;
}

// Replaces the stored object, elements included; without a page-info object the members keep their
// values, and toJson later writes them in.
void DbvPage::fromJson(const QJsonObject &json)
{
    m_json = json;
    const QJsonValue info = m_json.value(kPageInfo);
    if (info.isObject())
        loadPageInfo(info.toObject());
}

QJsonObject DbvPage::elementsJson() const
{
    // An empty object when the key is missing or holds another type.
    return m_json.value(kPageElements).toObject();
}

void DbvPage::saveElements(const QJsonObject &elements)
{
    // Stored before the signal, so a directly connected receiver that calls toJson already gets
    // the new elements.
    m_json.insert(kPageElements, elements);
    emit savingPage();
}

bool DbvPage::saveSettings() const
{
    if (m_filePath.isEmpty()) {
        qCWarning(lcDashboard) << Prefix << "page" << m_name << "has no folder: no settings file written";
        return false;
    }
    // Receives the texts and the layout only; the elements are kept in the JSON form.
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Global"));
    settings.setValue(QStringLiteral("Name"), m_name);
    settings.setValue(QStringLiteral("Description"), m_description);
    settings.setValue(QStringLiteral("Background"), m_background);
    settings.endGroup();
    settings.beginGroup(QStringLiteral("Layout"));
    settings.setValue(QStringLiteral("Columns"), m_columns);
    settings.setValue(QStringLiteral("Rows"), m_rows);
    settings.setValue(QStringLiteral("SingleElementColumns"), m_singleElementColumns);
    settings.setValue(QStringLiteral("SingleElementRows"), m_singleElementRows);
    settings.setValue(QStringLiteral("CustomSize"), m_customSize);
    settings.endGroup();
    settings.sync();
    return true;
}
