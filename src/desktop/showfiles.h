#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class Library;
class ShowData;

// The operator's show file commands over the front end's mirror: a new or
// opened show goes to the show server as one "newshow" and comes back from
// there; saving writes the mirror to disk. Every dialog and message goes
// through Prompt::instance(), parented to the dialog parent.
//
// Show file (".kx"): ShowData's own file. Pack-and-go file (".kxzip"): the
// show with the library entries it uses, as the lower-case hex text of a
// sealed box (SealBox) of compact JSON {"library": [entries], "show": {show}}
// (keys sorted).
//
// Thread: GUI thread only, like the mirror and the dialogs.
class ShowFiles : public QObject
{
    Q_OBJECT
public:
    enum class FileKind { None, Show, PackAndGo };

    // show: the mirror; library: the application data's library (null: a
    // pack and go carries no entries and an open imports none). Neither is
    // owned; both must outlive this object.
    ShowFiles(ShowData *show, Library *library, QObject *dialogParent);

    // What a path opens, by the text after its last "." (case-sensitive):
    // "kx" a show file, "kxzip" a pack-and-go file; anything else, or no
    // "." at all, nothing.
    static FileKind fileKind(const QString &path);
    // The pack-and-go text of the show as it is now.
    static QByteArray packAndGoBytes(ShowData *show, Library *library);
    // Opens pack-and-go text: when it unseals to a JSON object, a "library"
    // array is merged into the library first, then a "show" object is sent
    // to the show server as "newshow"; other members are ignored. The show's
    // file path stays. False, with a diagnostic and nothing changed, when
    // the text cannot be unsealed or is no JSON object; true otherwise (also
    // when neither member was usable).
    static bool openPackAndGo(const QByteArray &text, ShowData *show, Library *library);

public slots:
    // Asks the show server for an empty show.
    void newFile();
    // Asks for a show or pack-and-go file and opens it.
    void openFile();
    // Saves to the show's file; asks for a path when it has none yet.
    void saveFile();
    // Asks for a path and saves the show there.
    void saveFileAs();
    // Asks for a path and writes a pack-and-go file there.
    void packAndGo();

private:
    void openPackAndGoFile(const QString &path);
    // The show could not be written to path: tells the operator.
    void reportUnwritable(const QString &path, const QString &what, const QString &reason);

    ShowData *m_show = nullptr;
    Library *m_library = nullptr;
    QObject *m_dialogParent = nullptr;
};
