// test-display: xvfb
// test-labels: gui
// test-libs: tarvel_motion_ui
#include <QtTest>

#include "core/utils.h"
#include "framework/screenshot.h"
#include "framework/scriptedprompt.h"
#include "meshpair.h"
#include "motion/library/library.h"
#include "motion/library/meshexchangefile.h"
#include "motion/library/onelib.h"
#include "motion/meshobject.h"
#include "motion/ui/meshobjectsettings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>

// The mesh object editor on a front-end mirror whose edits reach a back-end
// cluster and come back as its echoes: what each control stores on the back
// end, the light kinds' sliders, siblings, imports and read-only use.
namespace {

// Finds a child of the editor by both type and object name. A renamed or retyped control gives
// null and a warning with its name. The tests use the result without a check, so that warning is
// what identifies the missing control.
template <typename T> T *control(QWidget &editor, const char *name)
{
    T *found = editor.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qWarning() << "no control" << name;
    return found;
}

// Types text into a line edit as a user would and leaves it (Return).
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    // Selecting the old text makes the keys replace it. Without this, typing 12.5 into a field
    // showing 0 would not leave plain 12.5.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Two mesh and three image entries; the first mesh entry's default colour.
void fillMeshLibrary(Library &library)
{
    library.clearAll();
    QJsonArray entries;
    // Only entry 0 gets #aa5500, the colour editsReachTheBackEnd expects on the object after it
    // picks the first mesh entry. Change both places together.
    for (int i = 0; i < 2; ++i)
        entries.append(QJsonObject{{"uuid", Utils::uuidToText(QUuid::createUuid())},
                                   {"libtype", "meshlib"},
                                   {"version", 1},
                                   {"name", QStringLiteral("Mesh entry %1").arg(i)},
                                   {"default-colour", i == 0 ? "#aa5500" : "#0055aa"}});
    for (int i = 0; i < 3; ++i)
        entries.append(QJsonObject{{"uuid", Utils::uuidToText(QUuid::createUuid())},
                                   {"libtype", "imagelib"},
                                   {"version", 1},
                                   {"name", QStringLiteral("Image entry %1").arg(i)}});
    library.importJsonArray(entries);
}

} // namespace

// Each test builds its own object or MeshPair and its own editor, so the functions can run singly
// or in any order. They share just the library, which is filled once before the first of them.
class MeshObjectSettingsTest : public QObject
{
    Q_OBJECT

    Library m_library;

private slots:
    void initTestCase() { fillMeshLibrary(m_library); }

    // The light kinds enable the attenuation and cut-off sliders.
    void lightKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("attenuation");
        QTest::addColumn<bool>("cutOff");
        QTest::newRow("no light") << "no-light" << false << false;
        QTest::newRow("directional") << "directional-light" << false << false;
        QTest::newRow("pointlight") << "pointlight" << true << false;
        QTest::newRow("spotlight") << "spotlight" << true << true;
    }

    // Loads the kind from JSON before the editor is bound, so the test covers how the editor fills
    // itself rather than how it reacts to a choice in the selector.
    void lightKinds()
    {
        QFETCH(QString, kind);
        QFETCH(bool, attenuation);
        QFETCH(bool, cutOff);
        MeshObject object(nullptr, "Lamp", false, QString());
        object.fromJson(QJsonObject{{"light-type", kind}}, false);
        MeshObjectSettings editor(&m_library);
        editor.setMeshObject(&object);
        // The selector keeps the stored kind string as item data, so the check does not depend on
        // the visible label.
        QCOMPARE(control<QComboBox>(editor, "lightTypeSelector")->currentData().toString(), kind);
        for (const char *name :
             {"lightConstantAttenuation", "lightLinearAttenuation", "lightQuadraticAttenuation"})
            QCOMPARE(control<QSlider>(editor, name)->isEnabled(), attenuation);
        QCOMPARE(control<QSlider>(editor, "lightCutOffAngle")->isEnabled(), cutOff);
        // isHidden() is true for a child only when that child itself was hidden. The check
        // therefore does not pass merely because the light tab is not the current one.
        QVERIFY(control<QSlider>(editor, "lightScale")->isHidden());
    }

    // Each slider step reaches the back end, also those whose hundredfold
    // is a rounding error below the whole number; the editor shows them so.
    void sliderSteps_data()
    {
        // 0.29 * 100 is 28.999999999999996 in double arithmetic, which truncates to 28. A
        // comparison made that way would see no change from 28 to 29 and drop the step. 0.57 and
        // 0.58 fall just below 57 and 58 in the same way, so each row starts one below such a
        // value.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("28 to 29") << 28 << 29;
        QTest::newRow("56 to 57") << 56 << 57;
        QTest::newRow("57 to 58") << 57 << 58;
    }

    void sliderSteps()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        MeshPair pair;
        pair.addObjects(1);
        // The mirror gets its object on a later turn of the event loop. Calling first() before
        // that would read an empty list.
        QTRY_COMPARE_WITH_TIMEOUT(pair.mirror.meshObjects().size(), 1, 5000);
        MeshObjectSettings editor(&m_library);
        editor.setMeshObject(pair.mirror.meshObjects().first());
        QSlider *slider = control<QSlider>(editor, "transparencySlider");
        MeshObject *backEnd = pair.backEnd.meshObjects().first();
        slider->setValue(from);
        // Setting ids are used as plain numbers here; 15 is the setting that sliderDisplay loads
        // as material-alpha. Waiting for the first value keeps the two steps apart, because edits
        // made close together can go out as one request and the first would then never be seen.
        QTRY_COMPARE_WITH_TIMEOUT(backEnd->value(15).toDouble(), from / 100.0, 5000);
        slider->setValue(to);
        QTRY_COMPARE_WITH_TIMEOUT(backEnd->value(15).toDouble(), to / 100.0, 5000);
        // The back end's echoes settle on the last value; the editor shows it.
        QTRY_COMPARE_WITH_TIMEOUT(pair.mirror.meshObjects().first()->value(15).toDouble(), to / 100.0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(slider->value(), to, 5000);
    }

    // Sliders show the hundredfold the model compares, limited to 0..100:
    // 0.29 shows 29 (not 28 from 28.999...), other values truncate, and
    // showing a value out of range does not change it.
    void sliderDisplay_data()
    {
        // 0.555 is about 55.5 as a hundredfold and must show 55, so rounding to the nearest number
        // would fail with 56. 1.5 gives 150 and is held at the slider's upper end, 100.
        QTest::addColumn<double>("alpha");
        QTest::addColumn<int>("shown");
        QTest::newRow("0.29") << 0.29 << 29;
        QTest::newRow("0.57") << 0.57 << 57;
        QTest::newRow("0.58") << 0.58 << 58;
        QTest::newRow("0.555 truncates") << 0.555 << 55;
        QTest::newRow("1.5 limited") << 1.5 << 100;
    }

    void sliderDisplay()
    {
        QFETCH(double, alpha);
        QFETCH(int, shown);
        MeshObject object(nullptr, "S", true, QString());
        object.fromJson(QJsonObject{{"material-alpha", alpha}}, false);
        MeshObjectSettings editor(&m_library);
        // The spy is in place before the object is bound, so a command caused by filling the
        // controls would be counted too.
        QSignalSpy sent(&object, &MeshObject::clientRemoteCommand);
        editor.setMeshObject(&object);
        QCOMPARE(control<QSlider>(editor, "transparencySlider")->value(), shown);
        QCOMPARE(object.value(15).toDouble(), alpha);
        // Sends are delayed, so a write made while the slider was filled might not have raised the
        // signal yet. The pending flag catches that case, which the count alone would miss.
        QVERIFY(!object.remoteSendPending());
        QCOMPARE(sent.count(), 0);
    }

    // Typed fields, the texture chooser and a mesh entry reach the back end
    // from the mirror; a text that is no number sends nothing and shows the
    // stored value again; Next stores a field still being typed.
    void editsReachTheBackEnd()
    {
        MeshPair pair;
        pair.addObjects(2);
        QTRY_COMPARE_WITH_TIMEOUT(pair.mirror.meshObjects().size(), 2, 5000);
        MeshObject *mirror = pair.mirror.meshObjects().first();
        MeshObject *backEnd = pair.backEnd.meshObjects().first();
        MeshObjectSettings editor(&m_library);
        editor.setMeshObject(mirror);
        QCOMPARE(editor.windowTitle(), QStringLiteral("Modify Mesh Mesh 1"));

        typeInto(control<QLineEdit>(editor, "meshPositionX"), "1,5");
        QCOMPARE(control<QLineEdit>(editor, "meshPositionX")->text(), QStringLiteral("0"));
        // An edit goes out only after a delay, so checking at once would prove nothing. The empty
        // list also lets the later comparison with a single command count just the edits that
        // follow.
        QTest::qWait(400);
        QVERIFY(pair.sent.isEmpty());

        typeInto(control<QLineEdit>(editor, "meshPositionX"), "12.5");
        // Takes the second image, so a chooser that merely falls back to its first entry does not
        // pass.
        const OneLib *image = m_library.libsOfType(OneLib::ImageLib).at(1);
        QComboBox *texture = control<QComboBox>(editor, "textureSelector");
        texture->setCurrentIndex(texture->findData(Utils::uuidToText(image->uuid())));
        const OneLib *mesh = m_library.libsOfType(OneLib::MeshLib).first();
        QComboBox *meshes = control<QComboBox>(editor, "objectselector");
        // The two choosers key their items differently: the texture chooser by the uuid's text,
        // this one by its RFC 4122 bytes. With the wrong form findData() returns -1 and the
        // selection would be cleared.
        meshes->setCurrentIndex(meshes->findData(mesh->uuid().toRfc4122()));
        // Only the texture needs waiting for. Position, mesh entry and colour travel in the same
        // request, as the single command in the sent list confirms, so they can be compared
        // directly afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(backEnd->value(MeshObject::MaterialTexture).toUuid(), image->uuid(), 5000);
        QCOMPARE(backEnd->value(MeshObject::MeshPositionX).toDouble(), 12.5);
        QCOMPARE(backEnd->value(MeshObject::Mesh).toUuid(), mesh->uuid());
        // The test never edits this colour. It comes from the default-colour of the chosen mesh
        // entry.
        QCOMPARE(backEnd->value(MeshObject::MaterialDiffuseColour).toString(), QStringLiteral("#aa5500"));
        QCOMPARE(pair.sent, QStringList{"construct-meshobject-set-settings"});
        // The echo leaves the choices shown.
        QTRY_VERIFY_WITH_TIMEOUT(!mirror->remoteSendPending(), 5000);
        QTest::qWait(400);
        QCOMPARE(texture->currentText(), image->name());
        QCOMPARE(mirror->value(MeshObject::MaterialTexture).toUuid(), image->uuid());

        QSignalSpy sibling(&editor, &MeshObjectSettings::openSibling);
        QLineEdit *scale = control<QLineEdit>(editor, "scaleZ");
        scale->setFocus();
        scale->selectAll();
        // No Return is sent, and click() does not move the keyboard focus, so the field is still
        // being edited when Next is pressed. The editor has to store it during the click, which is
        // why the mirror is checked without waiting.
        QTest::keyClicks(scale, "3");
        control<QPushButton>(editor, "pushButtonNext")->click();
        QCOMPARE(mirror->value(MeshObject::DeformZ).toDouble(), 3.0);
        QCOMPARE(sibling.count(), 1);
        QCOMPARE(sibling.first().at(0).toUuid(), mirror->uuid());
        // The second argument is the step from the current object, 1 for Next; the first names the
        // object being left, not the one to open.
        QCOMPARE(sibling.first().at(1).toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(backEnd->value(MeshObject::DeformZ).toDouble(), 3.0, 5000);
    }

    // An older echo arriving while a newer edit waits leaves the newer
    // value, which reaches the back end.
    void newerEditSurvivesOlderEcho()
    {
        MeshPair pair;
        pair.addObjects(1);
        QTRY_COMPARE_WITH_TIMEOUT(pair.mirror.meshObjects().size(), 1, 5000);
        MeshObject *mirror = pair.mirror.meshObjects().first();
        MeshObjectSettings editor(&m_library);
        editor.setMeshObject(mirror);
        QSlider *slider = control<QSlider>(editor, "warmDiffuseSlider");
        slider->setValue(40);
        // Waits until the request with 0.40 has left, then changes the slider without another turn
        // of the event loop. The new value 0.70 is thus waiting on the mirror when the echo of
        // 0.40 comes in.
        QTRY_COMPARE_WITH_TIMEOUT(pair.sent.size(), 1, 5000);
        slider->setValue(70); // before the back end's echo of 0.40 arrives
        QTRY_COMPARE_WITH_TIMEOUT(pair.backEnd.meshObjects().first()->value(22).toDouble(), 0.7, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(mirror->value(22).toDouble(), 0.7, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(slider->value(), 70, 5000);
    }

    // A three-object file offers three names; Cancel changes nothing, a
    // choice imports that object's settings into the bound object.
    void importChoice()
    {
        QTemporaryDir dir;
        MeshCluster source(nullptr, false, "construct");
        for (const char *name : {"Left", "Middle", "Right"})
            source.newMeshObject(false)->setValue(MeshObject::Name, QString::fromLatin1(name), false);
        // Only Middle gets this scale, so finding 4.0 on the target later shows which of the three
        // objects was imported.
        source.meshObjects().at(1)->setValue(MeshObject::DeformY, 4.0, false);
        QFile file(dir.filePath("three.kxobj"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(MeshExchangeFile::write(source.meshObjects(), &m_library));
        file.close();

        MeshObject object(nullptr, "Target", true, QString());
        MeshObjectSettings editor(&m_library);
        editor.setMeshObject(&object);
        const QJsonObject before = object.toJson();
        ScriptedPrompt prompt;
        prompt.openFileAnswers << file.fileName() << file.fileName();
        // Each click on Import uses one file answer and one item answer. The first item answer is
        // refused, the second picks Middle from the same file.
        prompt.itemAnswers << ScriptedPrompt::TextAnswer{QString(), false}
                           << ScriptedPrompt::TextAnswer{"Middle", true};
        QSignalSpy sent(&object, &MeshObject::clientRemoteCommand);
        control<QPushButton>(editor, "importButton")->click();
        QCOMPARE(prompt.calls.last().items, (QStringList{"Left", "Middle", "Right"}));
        QCOMPARE(prompt.calls.last().title, QStringLiteral("Please Select Object to Import"));
        QCOMPARE(prompt.calls.at(0).filter, QStringLiteral("TARVEL Mesh file (*.kxobj)"));
        QCOMPARE(object.toJson(), before);
        QCOMPARE(sent.count(), 0);
        control<QPushButton>(editor, "importButton")->click();
        QCOMPARE(object.value(MeshObject::DeformY).toDouble(), 4.0);
        // The imported object is called Middle, yet the bound object keeps its own name. The whole
        // import goes out as one command, not as one for each setting.
        QCOMPARE(object.value(MeshObject::Name).toString(), QStringLiteral("Target"));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(control<QLineEdit>(editor, "scaleY")->text(), QStringLiteral("4"));
    }

    // The editor closes when its object is destroyed, not when one it
    // edited earlier goes.
    void closesWithItsObject()
    {
        // Both objects are created with new because the test itself destroys them, in an order
        // that matters: the one no longer bound goes first.
        auto *earlier = new MeshObject(nullptr, "Earlier", false, QString());
        auto *current = new MeshObject(nullptr, "Current", false, QString());
        MeshObjectSettings editor(&m_library);
        QSignalSpy gone(&editor, &MeshObjectSettings::meshObjectDestroyed);
        editor.setMeshObject(earlier);
        editor.setMeshObject(current);
        // The test never calls show(), so it is setMeshObject() that makes the editor visible.
        QVERIFY(editor.isVisible());
        delete earlier;
        QVERIFY(editor.isVisible());
        QCOMPARE(gone.count(), 0);
        delete current;
        QCOMPARE(gone.count(), 1);
        QVERIFY(!editor.isVisible());
        // The editor must also forget the pointer, or a later use would reach a destroyed object.
        QCOMPARE(editor.meshObject(), nullptr);
    }

    // Read-only (a station that may not send mesh commands): no control
    // writes.
    void readOnly()
    {
        MeshPair pair;
        pair.addObjects(1);
        QTRY_COMPARE_WITH_TIMEOUT(pair.mirror.meshObjects().size(), 1, 5000);
        MeshObjectSettings editor(&m_library);
        editor.setMeshObject(pair.mirror.meshObjects().first());
        editor.setReadOnly(true);
        ScriptedPrompt prompt;
        // The slots are called directly because disabled controls would not raise their signals
        // for user input. This checks that each slot called here refuses on its own.
        editor.on_transparencySlider_valueChanged(10);
        editor.on_diffuseColourButton_clicked();
        editor.on_importButton_clicked();
        editor.on_meshPositionX_editingFinished();
        // setText() does not emit editingFinished, so the slot is called by hand. The changed text
        // gives it something it would otherwise send.
        control<QLineEdit>(editor, "meshObjectName")->setText("Other");
        editor.on_meshObjectName_editingFinished();
        QTest::qWait(400);
        QVERIFY(pair.sent.isEmpty());
        QVERIFY(prompt.calls.isEmpty());
        QVERIFY(!control<QSlider>(editor, "transparencySlider")->isEnabled());
    }

    // A colour comes from the prompt's colour choice.
    void colourChoice()
    {
        MeshObject object(nullptr, "C", false, QString());
        object.fromJson(QJsonObject{{"material-specular-col", "not a colour"}}, false);
        MeshObjectSettings editor(&m_library);
        editor.setMeshObject(&object);
        ScriptedPrompt prompt;
        // An invalid QColor stands for a cancelled colour choice, and the second answer is a real
        // one. The stored text is no colour, so the prompt starts from black, and cancelling must
        // leave that text as it is rather than replace it with black.
        prompt.colorAnswers << QColor() << QColor("#12ab34");
        editor.on_specularColourButton_clicked();
        QCOMPARE(prompt.calls.last().color, QColor(Qt::black));
        QCOMPARE(object.value(17).toString(), QStringLiteral("not a colour"));
        editor.on_specularColourButton_clicked();
        QCOMPARE(object.value(17).toString(), QStringLiteral("#12ab34"));
        QVERIFY(control<QPushButton>(editor, "specularColourButton")->styleSheet().contains("#12ab34"));
    }

    // Uses a spotlight because that kind enables all the attenuation and cut-off sliders, so the
    // light page is pictured with them usable.
    void screenshots()
    {
        MeshObject object(nullptr, "Truss cover", false, QString());
        object.fromJson(QJsonObject{{"light-type", "spotlight"},
                                    {"light-intensity", 0.6},
                                    {"material-diffuse-col", "#8899aa"},
                                    {"light-colour", "#ffeeaa"},
                                    {"mesh-positionz", 1200.0}},
                        false);
        MeshObjectSettings editor(&m_library);
        editor.setMeshObject(&object);
        QTabWidget *tabs = control<QTabWidget>(editor, "tabWidget");
        const char *const names[] = {"meshobjecteditor-shape", "meshobjecteditor-material",
                                     "meshobjecteditor-light"};
        // The names follow the order of the tabs. A tab added or moved needs the same change in
        // the names and in the loop's bound, or pictures are saved under the wrong name.
        for (int i = 0; i < 3; ++i) {
            tabs->setCurrentIndex(i);
            QVERIFY(saveScreenshot(&editor, QString::fromLatin1(names[i])));
        }
    }
};

QTEST_MAIN(MeshObjectSettingsTest)
#include "tst_meshobjectsettings.moc"
