/*
 * Runs the file commands for new, open, save and pack-and-go on the show mirror. Opening goes by
 * the file's extension: the content is read and checked first, then the save question is put, and
 * only then is the show replaced. A pack-and-go file is JSON with a library and a show, sealed as
 * text; packAndGoBytes writes it, unpack and applyPackAndGo take it apart again. Commands that
 * replace the show return false only when the operator kept the running one, so true does not
 * prove that something was opened.
 */
#include "desktop/showfiles.h"

#include "core/prompt.h"
#include "core/sealbox.h"
#include "core/showsettings.h"
#include "desktop/savequestion.h"
#include "motion/library/library.h"
#include "platform/logcategories.h"
#include "show/showdata.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <QSaveFile>
#include <QStringList>
#include <QUuid>

namespace {

// These keys are shared by packAndGoBytes and applyPackAndGo; changing one makes existing
// pack-and-go files lose that part when opened.
const QString kLibrary = QStringLiteral("library");
const QString kShow = QStringLiteral("show");

// Captions and texts are translated in the window manager's context: its
// slots run these commands.
QString trWm(const char *text)
{
    return QCoreApplication::translate("WindowManager", text);
}

} // namespace

// The dialog parent is also the QObject parent, so it deletes this object along with itself.
ShowFiles::ShowFiles(ShowData *show, Library *library, QObject *dialogParent)
    : QObject(dialogParent), m_show(show), m_library(library), m_dialogParent(dialogParent)
{
}

ShowFiles::FileKind ShowFiles::fileKind(const QString &path)
{
    // Splits the whole path, not just the file name: "tour.v2.kx" ends in "kx" and is a show,
    // while "a.kx/readme" ends in "kx/readme" and is nothing. An empty path gives one part and is
    // nothing too.
    const QStringList parts = path.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return FileKind::None;
    const QString &extension = parts.last();
    if (extension == QLatin1String("kx"))
        return FileKind::Show;
    if (extension == QLatin1String("kxzip"))
        return FileKind::PackAndGo;
    return FileKind::None;
}

QByteArray ShowFiles::packAndGoBytes(ShowData *show, Library *library)
{
    QList<QUuid> used;
    QJsonObject content;
    // Has to run before the export below: toJson gets the list to fill with the library entries in
    // use, and exportJsonArray picks its entries by that list.
    content.insert(kShow, show->toJson(&used));
    content.insert(kLibrary, library ? library->exportJsonArray(used) : QJsonArray());
    // QJsonDocument writes object keys in sorted order.
    return SealBox::seal(QJsonDocument(content).toJson(QJsonDocument::Compact));
}

bool ShowFiles::unpack(const QByteArray &text, QJsonObject *content)
{
    const QByteArray plain = SealBox::open(text);
    // An empty result stands for failure, so a box with empty content is refused in the same way.
    if (plain.isEmpty()) {
        qCWarning(lcDesktop) << "@ShowFiles pack-and-go text cannot be unsealed; nothing opened";
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(plain, &error);
    // Valid JSON is not enough: an array at the top level parses without error but is turned down
    // here. content is written only on success.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcDesktop) << "@ShowFiles pack-and-go content is no JSON object; nothing opened";
        return false;
    }
    *content = document.object();
    return true;
}

void ShowFiles::applyPackAndGo(const QJsonObject &content, ShowData *show, Library *library)
{
    // The two members are checked separately, so a missing or malformed library does not keep the
    // show from opening, nor the other way round.
    const QJsonValue entries = content.value(kLibrary);
    if (entries.isArray()) {
        // In place before the show that refers to them arrives.
        if (library)
            library->importJsonArray(entries.toArray());
        else
            qCWarning(lcDesktop)
                << "@ShowFiles no library here; the pack-and-go library entries are not imported";
    } else {
        qCWarning(lcDesktop) << "@ShowFiles pack-and-go content holds no library array";
    }
    const QJsonValue showObject = content.value(kShow);
    // The show is wrapped under its key again, on its own, so that the library and other members
    // of the file do not travel with it.
    if (showObject.isObject())
        show->openShowObject(QJsonObject{{kShow, showObject.toObject()}}, true);
    else
        qCWarning(lcDesktop) << "@ShowFiles pack-and-go content holds no show object; no show opened";
}

bool ShowFiles::openPackAndGo(const QByteArray &text, ShowData *show, Library *library)
{
    QJsonObject content;
    if (!unpack(text, &content))
        return false;
    // No save question is asked on this path; a caller that needs one has to call mayReplaceShow
    // beforehand.
    applyPackAndGo(content, show, library);
    return true;
}

bool ShowFiles::mayReplaceShow(SaveQuestion::Occasion occasion, QString *savedTo)
{
    return SaveQuestion::mayReplace(m_show, m_dialogParent, occasion, savedTo);
}

bool ShowFiles::openShowFile(ShowData *show, QObject *dialogParent, const QString &path, QJsonObject data)
{
    // Stays empty unless the question's Yes wrote a file, so it also tells whether the data read
    // earlier may be out of date. The data parameter is a copy that the second read can overwrite.
    QString savedTo;
    if (!SaveQuestion::mayReplace(show, dialogParent, SaveQuestion::Occasion::OpenShow, &savedTo))
        return false;
    // What was read before the question lacks the edits the Yes wrote.
    if (!savedTo.isEmpty() && QFileInfo(savedTo) == QFileInfo(path) && !ShowData::readShowFile(path, &data)) {
        // The running show is already saved and stays open. The result is still true, because
        // false is kept for an operator who declined.
        qCWarning(lcDesktop) << "@ShowFiles show file" << path
                             << "cannot be read again after the save; nothing opened";
        return true;
    }
    show->openFile(path, data);
    return true;
}

bool ShowFiles::newFile()
{
    if (!mayReplaceShow(SaveQuestion::Occasion::NewShow))
        return false;
    m_show->newShow();
    return true;
}

bool ShowFiles::openFile()
{
    const QString path = Prompt::instance()->openFileName(m_dialogParent, trWm("Open Show"),
                                                          m_show->showSettings()->showFolder(),
                                                          trWm("Tarvel Show file (*.kx *.kxzip)"));
    // A dialog left without a choice gives an empty path, which fileKind maps to None; that case
    // ends without a warning.
    switch (fileKind(path)) {
    case FileKind::Show: {
        // Read first: a file that is no show replaces nothing and asks nothing.
        QJsonObject data;
        if (!ShowData::readShowFile(path, &data))
            break;
        return openShowFile(m_show, m_dialogParent, path, data);
    }
    case FileKind::PackAndGo:
        // The save question is left to this method, since a file with library entries alone does
        // not need one.
        return openPackAndGoFile(path);
    case FileKind::None:
        if (!path.isEmpty())
            qCWarning(lcDesktop) << "@ShowFiles" << path
                                 << "is neither a show file nor a pack-and-go file; nothing opened";
        break;
    }
    return true;
}

bool ShowFiles::openPackAndGoFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcDesktop) << "@ShowFiles cannot open pack-and-go file" << path << ":"
                             << file.errorString();
        return true;
    }
    // Tested apart from the unsealing so that the log names the real cause.
    if (file.size() == 0) {
        qCWarning(lcDesktop) << "@ShowFiles pack-and-go file" << path << "is empty; nothing opened";
        return true;
    }
    // Larger than the hex text of the largest box that opens: not read.
    if (file.size() > 2 * qint64(SealBox::MaxBox)) {
        qCWarning(lcDesktop) << "@ShowFiles pack-and-go file" << path << "is too large (" << file.size()
                             << "bytes); nothing opened";
        return true;
    }
    const QByteArray text = file.readAll();
    // readAll returns whatever it got, even after a failure, so only the error state shows that
    // the text is cut short.
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcDesktop) << "@ShowFiles cannot read pack-and-go file" << path << ":"
                             << file.errorString();
        return true;
    }
    QJsonObject content;
    // Unpacked before the question, so a damaged file does not make the operator decide about
    // saving.
    if (!unpack(text, &content)) {
        qCWarning(lcDesktop) << "@ShowFiles pack-and-go file" << path << "refused";
        return true;
    }
    // Library entries alone replace nothing; with a show, the question
    // comes before anything of the file is taken.
    if (content.value(kShow).isObject() && !mayReplaceShow(SaveQuestion::Occasion::OpenShow))
        return false;
    applyPackAndGo(content, m_show, m_library);
    return true;
}

void ShowFiles::saveFile()
{
    // Fetched before the attempt, because saveFile returns false both for a missing path and for a
    // failed write; the path tells the two apart.
    const QString path = m_show->filePath();
    if (m_show->saveFile())
        return;
    // No path yet asks for one; a path that cannot be written is reported
    // first, then another one is asked for.
    if (!path.isEmpty())
        reportUnwritable(path, trWm("Save Show"), QString());
    saveFileAs();
}

void ShowFiles::saveFileAs()
{
    const ShowSettings *settings = m_show->showSettings();
    const QString path = Prompt::instance()->saveFileName(
        m_dialogParent, trWm("Save Show"), settings->showFolder() + settings->name() + QStringLiteral(".kx"),
        trWm("Tarvel show file (*.kx)"));
    if (path.isEmpty())
        return;
    // A failed write is reported and ends the command. The operator has to start it again to
    // choose another path.
    if (!m_show->saveFileAs(path))
        reportUnwritable(path, trWm("Save Show"), QString());
}

void ShowFiles::packAndGo()
{
    const ShowSettings *settings = m_show->showSettings();
    const QString path = Prompt::instance()->saveFileName(
        m_dialogParent, trWm("Pack&Go"), settings->showFolder() + settings->name() + QStringLiteral(".kxzip"),
        trWm("Tarvel Pack&Go file (*.kxzip)"));
    if (path.isEmpty())
        return;
    // Built only after a path was chosen, so a cancelled dialog costs no sealing, and the file
    // holds the show as it is at this moment.
    const QByteArray text = packAndGoBytes(m_show, m_library);

    // Written beside the target and renamed over it only when complete.
    // Unbuffered, so that a short write shows in write()'s result rather
    // than in a final flush that commit() would not report.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reportUnwritable(path, trWm("Pack&Go"), file.errorString());
        return;
    }
    // An empty text means that sealing failed. It is not written, so that an empty file cannot
    // replace a good one.
    const qint64 written = text.isEmpty() ? 0 : file.write(text);
    if (text.isEmpty() || written != text.size() || file.error() != QFileDevice::NoError) {
        // Taken before cancelWriting, while the error state still belongs to the write. With no
        // device error the text is made here: 4096 of 10000 bytes accepted gives "only 4096 of
        // 10000 bytes were written".
        QString reason = file.errorString();
        if (text.isEmpty())
            reason = trWm("the show could not be sealed");
        else if (file.error() == QFileDevice::NoError)
            reason = trWm("only %1 of %2 bytes were written (disk full?)")
                         .arg(qMax<qint64>(written, 0))
                         .arg(text.size());
        // Drops the temporary file; the target keeps its old content, which is what the message
        // promises.
        file.cancelWriting();
        reportUnwritable(path, trWm("Pack&Go"), reason);
        return;
    }
    // Only this call puts the new file in the target's place, so its failure also leaves the old
    // one untouched.
    if (!file.commit())
        reportUnwritable(path, trWm("Pack&Go"), file.errorString());
}

void ShowFiles::reportUnwritable(const QString &path, const QString &what, const QString &reason)
{
    // With the reason "disk full" the first line reads: The file "a.kx" could not be written: disk
    // full. Without a reason the colon is left out as well.
    QString text = trWm("The file \"%1\" could not be written").arg(path);
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    text += trWm(".\nA file already there is unchanged.");
    // noquote keeps the quotation marks and the line break of the message from being escaped in
    // the log.
    qCWarning(lcDesktop).noquote() << "@ShowFiles" << text;
    Prompt::instance()->message(m_dialogParent, Prompt::Icon::Warning, what, text);
}
