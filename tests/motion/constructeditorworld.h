#pragma once

#include "core/utils.h"
#include "motion/library/axislib.h"
#include "motion/library/curvelib.h"
#include "motion/library/library.h"
#include "motion/library/linklib.h"
#include "motion/library/objectlib.h"
#include "motion/meshcluster.h"
#include "motion/meshobject.h"
#include "motion/ui/constructsettings.h"
#include "motioneditorworld.h"

#include <QComboBox>
#include <QLineEdit>

#include <memory>

// The show and library the construct editor is tested on, built on a
// back-end items container (applied locally, as a loaded show):
//   "Hoist 1" ... "Hoist 3"  three devices
//   constructs, flat list order A, B, A1, A11, B1; the tree A (A1 (A11)),
//   B (B1); no axis active
//   A1                       one mesh object "Old Mesh", a circuit path of
//                            four points, three wire links on Hoist 1 to 3
// and a library with the object entry "Template":
//   two mesh objects         "Body", "Lamp"
//   an x template            active, max position 5000, manual speed 77
//   a circuit template       three points x = 10, 20, 30 (not active)
//   two link templates       direct-z (parent x 11 ... offset 17), wire
//                            (parent x 21 ... offset 27)
// and "Plain": delays 1 and 2, x max position 900, no path point, no
// link template; "Empty Path": the seven default templates.
namespace ConstructEditorWorld {

using namespace MotionEditorWorld;

struct Tree
{
    Construct *a = nullptr, *b = nullptr, *a1 = nullptr, *a11 = nullptr, *b1 = nullptr;
};

inline Construct *named(Items *items, const QString &name)
{
    Construct *construct = items->addConstruct(false);
    construct->setSetting(Construct::Name, name, false);
    return construct;
}

inline Tree buildTree(Items *items)
{
    QList<Device *> devices;
    for (int i = 0; i < 3; ++i) {
        Device *device = items->addDevice(false);
        device->setSetting(Device::Name, QStringLiteral("Hoist %1").arg(i + 1), false);
        devices.append(device);
    }
    Tree tree;
    tree.a = named(items, "A");
    tree.b = named(items, "B");
    tree.a1 = named(items, "A1");
    tree.a11 = named(items, "A11");
    tree.b1 = named(items, "B1");
    tree.a1->setParent(tree.a, 0, false);
    tree.a11->setParent(tree.a1, 0, false);
    tree.b1->setParent(tree.b, 0, false);
    tree.a1->meshCluster()->newMeshObject(false)->setValue(MeshObject::Name, QStringLiteral("Old Mesh"),
                                                           false);
    Curve *curve = tree.a1->getAxis(Axis::Circuit)->curve();
    for (int i = 0; i < 4; ++i)
        curve->addPoint(false)->setX(100 * (i + 1), false);
    for (int i = 0; i < 3; ++i) {
        tree.a1->addNewLink(false);
        tree.a1->setLinkMotion(tree.a1->links().last(), devices.at(i), false);
    }
    return tree;
}

inline ObjectLib *addEntry(Library &library, const QString &name)
{
    auto *entry = qobject_cast<ObjectLib *>(library.createOneLib(OneLib::ObjectLib));
    entry->setName(name);
    return entry;
}

inline void buildLibrary(Library &library)
{
    ObjectLib *entry = addEntry(library, "Template");
    entry->setSetting(0, 750);
    entry->setSetting(1, 2500);
    for (const char *name : {"Body", "Lamp"})
        entry->meshCluster()->newMeshObject(false)->setValue(MeshObject::Name, QString::fromLatin1(name),
                                                             false);
    AxisLib *x = entry->findAxisLib(Axis::X);
    x->setSetting(Axis::Active, true);
    x->setSetting(Axis::MaxPosition, 5000);
    x->setSetting(Axis::ManualSpeed, 77);
    AxisLib *circuit = entry->findAxisLib(Axis::Circuit);
    for (int i = 0; i < 3; ++i)
        circuit->curveLib()->newPoint()->setX(10 * (i + 1), false);
    for (int i = 0; i < 2; ++i) {
        LinkLib *link = entry->newLink();
        link->setLinkType(i == 0 ? Link::DirectZ : Link::WireLink);
        for (int j = 0; j < LinkLib::SettingCount; ++j)
            link->setSetting(j, 10 * (i + 1) + j + 1);
    }

    ObjectLib *plain = addEntry(library, "Plain");
    plain->setSetting(0, 1);
    plain->setSetting(1, 2);
    plain->findAxisLib(Axis::X)->setSetting(Axis::MaxPosition, 900);

    addEntry(library, "Empty Path");
}

// A back-end show, its mirror and the library; the editor is built on the
// mirror's items by show().
struct Stage
{
    std::unique_ptr<MirrorPair> pair{new MirrorPair};
    Tree back;
    Library library;
    std::unique_ptr<SentRecord> sent;
    std::unique_ptr<ConstructSettings> editor;

    bool ready()
    {
        back = buildTree(pair->backEnd()->items());
        buildLibrary(library);
        pair->connectMirror();
        if (!settle(*pair) || !mirrorOf(back.b1))
            return false;
        sent.reset(new SentRecord(pair->mirror()));
        editor.reset(new ConstructSettings(pair->mirror()->items(), &library));
        return true;
    }
    Construct *mirrorOf(Construct *backConstruct) const
    {
        return pair->mirror()->items()->findConstruct(backConstruct->uuid());
    }
    void show(Construct *backConstruct) { editor->setConstruct(mirrorOf(backConstruct)); }
    template <typename T> T *child(const char *name) const
    {
        return editor->findChild<T *>(QLatin1String(name));
    }
    QLineEdit *field(const char *name) const { return child<QLineEdit>(name); }
    QComboBox *combo(const char *name) const { return child<QComboBox>(name); }
    ObjectLib *entry(const QString &name) const
    {
        for (OneLib *entry : library.libsOfType(OneLib::ObjectLib))
            if (entry->name() == name)
                return qobject_cast<ObjectLib *>(entry);
        return nullptr;
    }
    // Replaces the field's text as a user does, without confirming it.
    static void typeUnconfirmed(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    static void type(QLineEdit *edit, const QString &text)
    {
        typeUnconfirmed(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

} // namespace ConstructEditorWorld
