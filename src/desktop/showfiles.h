#pragma once

#include "desktop/savequestion.h"

#include <QByteArray>
#include <QJsonObject>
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
// A new or opened show replaces the running one only after the save
// question (SaveQuestion) when the running one was changed since it was
// last saved or opened (ShowData::isModified); Cancel keeps everything as
// it was. An unchanged show is replaced without a question.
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

    // Before the running show is replaced: true when it may go (unchanged,
    // or the operator answered the save question with No, or with Yes and
    // the show was saved); false when it stays. occasion chooses the
    // question's text; savedTo, when given, gets the path a Yes wrote.
    bool mayReplaceShow(SaveQuestion::Occasion occasion, QString *savedTo = nullptr);
    // Opens a show file that readShowFile already read into data: after the
    // save question (OpenShow); when its Yes wrote the running show over
    // that very file, the file is read again, so that what opens holds the
    // edits just saved. False when the operator kept the running show; true
    // otherwise (also when the file could not be read again: nothing is
    // opened then).
    static bool openShowFile(ShowData *show, QObject *dialogParent, const QString &path, QJsonObject data);

public slots:
    // Asks the show server for an empty show. False, with nothing sent,
    // when the operator kept the running show (mayReplaceShow).
    bool newFile();
    // Asks for a show or pack-and-go file and opens it; the save question
    // comes once the file has been read and holds a show (see
    // openShowFile). False, with
    // nothing sent or imported, when the operator kept the running show;
    // true otherwise (also for a cancelled dialog or a file refused).
    bool openFile();
    // Saves to the show's file; asks for a path when it has none yet.
    void saveFile();
    // Asks for a path and saves the show there.
    void saveFileAs();
    // Asks for a path and writes a pack-and-go file there.
    void packAndGo();

private:
    // Unseals and parses pack-and-go text; false, with a diagnostic, when
    // it cannot be unsealed or is no JSON object.
    static bool unpack(const QByteArray &text, QJsonObject *content);
    // The "library" array into the library first, then the "show" object
    // to the show server.
    static void applyPackAndGo(const QJsonObject &content, ShowData *show, Library *library);
    // False when the operator kept the running show.
    bool openPackAndGoFile(const QString &path);
    // The show could not be written to path: tells the operator.
    void reportUnwritable(const QString &path, const QString &what, const QString &reason);

    ShowData *m_show = nullptr;
    Library *m_library = nullptr;
    QObject *m_dialogParent = nullptr;
};
