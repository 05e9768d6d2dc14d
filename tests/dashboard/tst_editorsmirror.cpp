// test-labels: integration gui
// test-timeout: 300
#include "dbvboardworld.h"
#include "dbvdropworld.h"
#include "mirrorboardworld.h"

#include "dashboard/dbvpage.h"
#include "dashboard/dbvproject.h"
#include "dashboard/ui/colorlineedit.h"
#include "dashboard/ui/dbvpageoperations.h"
#include "dashboard/ui/dbvvaluedisplay.h"
#include "dashboard/ui/dbvvaluedisplayeditor.h"
#include "framework/mirrorpair.h"
#include "framework/scriptedprompt.h"
#include "framework/testenv.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {
constexpr int kWait = 20000; // ms; generous on a loaded machine

// Gives an empty array while the page does not exist, so a polled size check can keep retrying
// until the page arrives.
QJsonArray pageElements(const QSharedPointer<DbvProject> &project, const QString &page)
{
    DbvPage *found = project->page(page);
    return found ? found->elementsJson().value("elements").toArray() : QJsonArray();
}

// The search covers all descendants. A missing name ends the whole test run through qFatal, so
// callers use the result without a null check.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *found = w->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Column 1 holds widgets, not table items, so the text is read from the line edits. Rows without
// one are skipped, which can make the list shorter than the row count.
QStringList thresholdTexts(QWidget *dialog)
{
    auto *table = child<QTableWidget>(dialog, "highThresholdsTableWidget");
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (auto *edit = qobject_cast<QLineEdit *>(table->cellWidget(row, 1)))
            texts << edit->text();
    }
    return texts;
}

} // namespace

// A configuration set in a value display's editor on a front-end mirror,
// saved with the page, reaches the back end's show and comes back to the
// mirror; a fresh board built from the stored page shows the same
// configuration in a new editor.
class TstEditorsMirror : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        MirrorPair::holdDevicesIdle();
    }
    // Undoes the hold taken in initTestCase; QtTest calls it once, after the last test function.
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void configurationTravels()
    {
        MirrorBoardWorld w;
        QVERIFY(w.start());
        // The display is dropped for a parameter's uuid, so the mirror has to know the parameters
        // first.
        QTRY_VERIFY_WITH_TIMEOUT(w.parametersKnown(), kWait);
        w.showNewPage("Stage");
        auto *value = w.dropDisplay<DbvValueDisplay>(DbvValueDisplay::Name, w.uuids.at(0), 10, 4);
        QVERIFY(value);

        ScriptedPrompt prompt;
        // Queued before the editor opens, because the click on the colour button inside the dialog
        // takes its answer from here.
        prompt.colorAnswers.enqueue(QColor(200, 40, 40));
        bool ran = false;
        // openEditor blocks until the dialog closes, so the dialog is driven from a timer started
        // beforehand. It ticks every 20 ms until the active modal widget is the editor.
        auto *timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<DbvValueDisplayEditor *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before the first click so that no later tick works on the dialog a second
            // time. deleteLater is needed because the timer is still emitting its signal.
            timer->stop();
            timer->deleteLater();
            child<QComboBox>(dialog, "formatComboBox")->setCurrentIndex(2);
            child<QSpinBox>(dialog, "precisionSpinBox")->setValue(4);
            // Colour and value are set before the push button adds the threshold, since the new
            // row takes both: 75.5 in QColor(200, 40, 40).
            child<QToolButton>(dialog, "highTthresholdColorToolButton")->click();
            child<QDoubleSpinBox>(dialog, "highThresholdDoubleSpinBox")->setValue(75.5);
            child<QPushButton>(dialog, "highThresholdPushButton")->click();
            child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
            ran = true;
        });
        timer->start();
        value->openEditor();
        QVERIFY(ran);
        QCOMPARE(value->format(), 2);
        QCOMPARE(value->parameter(0)->config()->precision(), 4);

        w.board.savePage();
        QTRY_COMPARE_WITH_TIMEOUT(pageElements(w.backProject(), "Stage").size(), 1, kWait);
        // A size of 1 proves that the page exists on the back end, so it can be dereferenced here.
        const QJsonObject stored = w.backProject()->page("Stage")->elementsJson();
        // The echo brings the same page back to the mirror.
        QTRY_COMPARE_WITH_TIMEOUT(w.project()->page("Stage")->elementsJson(), stored, kWait);

        // This board starts without elements, so the display found on it below was built from the
        // stored page.
        TestBoard fresh(w.pair.mirror()->dataManager());
        DbvPageOperations::elementsFromJson(stored, &fresh);
        QCOMPARE(fresh.dashboardElements().size(), 1);
        auto *copy = qobject_cast<DbvValueDisplay *>(fresh.dashboardElements().value(0));
        QVERIFY(copy);
        QCOMPARE(copy->format(), 2);
        DbvValueDisplayEditor editor(copy);
        QCOMPARE(child<QComboBox>(&editor, "formatComboBox")->currentIndex(), 2);
        QCOMPARE(child<QSpinBox>(&editor, "precisionSpinBox")->value(), 4);
        // The exact match also proves that there is one threshold edit, before the colour of the
        // cell in row 0 is read.
        QCOMPARE(thresholdTexts(&editor), QStringList({"75.5"}));
        auto *row = qobject_cast<ColorLineEdit *>(
            child<QTableWidget>(&editor, "highThresholdsTableWidget")->cellWidget(0, 1));
        QCOMPARE(row->color(), QColor(200, 40, 40));
    }
};

QTEST_MAIN(TstEditorsMirror)
#include "tst_editorsmirror.moc"
