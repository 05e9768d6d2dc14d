#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// One dashboard page as data: name, description, background image, the
// grid its elements sit on, and the stored elements object of the canvas.
// The page's JSON keeps every key it was loaded with; "page-info" is
// rewritten from the members whenever it is taken.
//
// Grid counts (columns, rows, single-element size) stay within 1 to
// MaxGridCount: a reader or setter given another count keeps the old one
// and says so on the debug output, since every station that shows the page
// allocates its cell grid from them.
//
// The settings file is sanitizeFileName(name) + ".page" inside the page's
// folder; a page without folder writes none.
//
// Thread: the thread of its project.
class DbvPage final : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxGridCount = 200;
    static constexpr const char *Prefix = "@DbvPage";

    // A new page of the page list, its files in folder (a directory path
    // without trailing separator; empty: no files).
    DbvPage(const QString &name, const QString &folder, QObject *parent = nullptr);
    // An empty page to load from JSON.
    explicit DbvPage(QObject *parent = nullptr);

    QString name() const { return m_name; }
    QString folder() const { return m_folder; }
    // Empty without a folder.
    QString filePath() const { return m_filePath; }
    QString description() const { return m_description; }
    void setDescription(const QString &description) { m_description = description; }
    // As entered: a path relative to the folder.
    QString background() const { return m_background; }
    void setBackground(const QString &background) { m_background = background; }
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int singleElementColumns() const { return m_singleElementColumns; }
    int singleElementRows() const { return m_singleElementRows; }
    // False (and a diagnostic) for a count outside 1..MaxGridCount.
    bool setColumns(int columns);
    bool setRows(int rows);
    bool setSingleElementColumns(int columns);
    bool setSingleElementRows(int rows);
    bool customSize() const { return m_customSize; }
    void setCustomSize(bool customSize) { m_customSize = customSize; }

    // The background image inside the folder; empty without a folder or
    // background, and for a background that is absolute or leaves the
    // folder.
    QString backgroundPath() const;

    // {"global": {name, description, background}, "layout": {columns, rows,
    // single-element-columns, single-element-rows, custom-size}}
    QJsonObject pageInfoJson() const;
    // Takes each key that has its type (and a count in range); sets the
    // name too.
    void loadPageInfo(const QJsonObject &info);
    // The stored object with "page-info" rewritten.
    QJsonObject toJson();
    // Replaces the stored object; reads its "page-info" when it is one.
    void fromJson(const QJsonObject &json);

    // The canvas's elements object, empty before the first save.
    QJsonObject elementsJson() const;
    // Stores the canvas's elements object under "page-elements" and emits
    // savingPage().
    void saveElements(const QJsonObject &elements);

    // Writes the settings file (INI: "Global" Name, Description, Background;
    // "Layout" Columns, Rows, SingleElementColumns, SingleElementRows,
    // CustomSize). False, with a diagnostic, without a folder.
    bool saveSettings() const;

signals:
    void savingPage();

private:
    bool setCount(int &member, int value, const char *what);

    QString m_filePath;
    QJsonObject m_json;
    QString m_name;
    QString m_folder;
    QString m_description;
    QString m_background;
    int m_columns = 24;
    int m_rows = 24;
    int m_singleElementColumns = 2;
    int m_singleElementRows = 2;
    bool m_customSize = false;
};
