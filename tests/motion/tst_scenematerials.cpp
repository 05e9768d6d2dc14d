// test-libs: tarvel_motion_visualiser
#include "motion/visualiser/customeffect.h"
#include "motion/visualiser/light.h"
#include "motion/visualiser/linedraw.h"
#include "motion/visualiser/materialwrapper.h"
#include "motion/visualiser/wireframematerial.h"

#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QGoochMaterial>
#include <Qt3DExtras/QMetalRoughMaterial>
#include <Qt3DExtras/QPhongAlphaMaterial>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DExtras/QTextureMaterial>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QDirectionalLight>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QFilterKey>
#include <Qt3DRender/QGeometry>
#include <Qt3DRender/QGeometryRenderer>
#include <Qt3DRender/QGraphicsApiFilter>
#include <Qt3DRender/QParameter>
#include <Qt3DRender/QPointLight>
#include <Qt3DRender/QShaderProgram>
#include <Qt3DRender/QSpotLight>
#include <Qt3DRender/QTechnique>
#include <Qt3DRender/QTexture>

#include <QPointer>
#include <QtTest>

#include <cstring>

#include <memory>

// The material of a mesh (seven kinds, rebuilt only on a kind change,
// parameters re-applied only beyond their thresholds), the wireframe
// material and its effect, the light of an entity and the two-point line.
class TestSceneMaterials : public QObject
{
    Q_OBJECT

    std::unique_ptr<Qt3DCore::QEntity> m_root;

    // Reads raw buffer bytes back as floats in the machine's byte order. Bytes beyond the last
    // whole float are dropped; the 24 bytes of a line give 6 values.
    static QVector<float> floats(const QByteArray &data)
    {
        QVector<float> values(data.size() / int(sizeof(float)));
        // Copied instead of cast, since a byte array gives no promise about float alignment.
        std::memcpy(values.data(), data.constData(), size_t(values.size()) * sizeof(float));
        return values;
    }

private slots:
    // Parent of the nodes that the tests create, so resetting it in cleanup() deletes them, also
    // when a check has ended a test early.
    void init() { m_root = std::make_unique<Qt3DCore::QEntity>(); }
    void cleanup() { m_root.reset(); }

    // --- material wrapper ----------------------------------------------------

    void builtOnFirstChange()
    {
        auto *mesh = new Qt3DCore::QEntity(m_root.get());
        auto *wrapper = new MaterialWrapper(mesh);
        // Construction alone builds nothing; the first setter that changes a value does.
        QVERIFY(!wrapper->material());
        // 100 is well away from the starting value of 150 that thresholds() relies on, so it
        // counts as a change.
        wrapper->setShininess(100);
        auto *phong = qobject_cast<Qt3DExtras::QPhongMaterial *>(wrapper->material());
        QVERIFY(phong);
        QVERIFY(mesh->components().contains(phong));
        QCOMPARE(phong->shininess(), 100.0f);
        // The diffuse colour was never set here: the first build applies all stored values, not
        // just the one that changed.
        QCOMPARE(phong->diffuse(), QColor("#ff0000"));
    }

    void kinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("className");
        // The starting kind, 0 for phong, has no row, as each row begins with it and returns to
        // it.
        QTest::newRow("transparent phong") << 1 << "Qt3DExtras::QPhongAlphaMaterial";
        QTest::newRow("wireframe") << 2 << "WireframeMaterial";
        QTest::newRow("texture") << 3 << "Qt3DExtras::QTextureMaterial";
        QTest::newRow("metal-rough") << 4 << "Qt3DExtras::QMetalRoughMaterial";
        QTest::newRow("gooch") << 5 << "Qt3DExtras::QGoochMaterial";
        QTest::newRow("diffuse map") << 6 << "Qt3DExtras::QDiffuseMapMaterial";
    }
    // A kind change rebuilds (the old material leaves the mesh); any other
    // change keeps the material and only re-applies.
    void kinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, className);
        auto *mesh = new Qt3DCore::QEntity(m_root.get());
        auto *wrapper = new MaterialWrapper(mesh);
        // Builds a phong first, so the kind change below has a material to replace.
        wrapper->setShininess(20);
        QPointer<Qt3DRender::QMaterial> first = wrapper->material();
        wrapper->setMaterialType(kind);
        // No event loop has run since the change, so the old material was deleted directly and not
        // merely scheduled for it.
        QVERIFY(first.isNull());
        QPointer<Qt3DRender::QMaterial> built = wrapper->material();
        QVERIFY(built);
        QCOMPARE(QString(built->metaObject()->className()), className);
        // A mesh entity should carry one material. A count of 2 would mean that the old one was
        // left among the components.
        QCOMPARE(mesh->componentsOfType<Qt3DRender::QMaterial>().size(), 1);
        // Setting the same kind again is no change, so together with the two edits below it must
        // leave the very same object in place.
        wrapper->setMaterialType(kind);
        wrapper->setShininess(60);
        wrapper->setDiffuse(Qt::blue);
        QCOMPARE(wrapper->material(), built.data());
        // Back to phong: one material again.
        wrapper->setMaterialType(0);
        QVERIFY(built.isNull());
        QCOMPARE(mesh->componentsOfType<Qt3DRender::QMaterial>().size(), 1);
    }

    void thresholds_data()
    {
        QTest::addColumn<float>("shininess");
        QTest::addColumn<bool>("applied");
        // The wrapper starts at 150, so 150.005 is only 0.005 away and is ignored.
        QTest::newRow("within 0.01") << 150.005f << false;
        QTest::newRow("same") << 150.0f << false;
        QTest::newRow("beyond") << 151.0f << true;
        QTest::newRow("below") << 149.0f << true;
    }
    void thresholds()
    {
        QFETCH(float, shininess);
        QFETCH(bool, applied);
        auto *mesh = new Qt3DCore::QEntity(m_root.get());
        auto *wrapper = new MaterialWrapper(mesh);
        // Uses the colour to get a material, so the shininess stays at its starting value of 150.
        wrapper->setDiffuse(Qt::green); // builds
        // Counted from here, because the build itself may already have applied the parameters.
        const int before = wrapper->applyCount();
        wrapper->setShininess(shininess);
        QCOMPARE(wrapper->applyCount(), before + (applied ? 1 : 0));
        auto *phong = qobject_cast<Qt3DExtras::QPhongMaterial *>(wrapper->material());
        // The comparison can tell 150.005 from 150: for floats Qt allows a relative difference of
        // about 0.00001, here 0.0015.
        QCOMPARE(phong->shininess(), applied ? shininess : 150.0f);
    }

    void invalidColours()
    {
        auto *mesh = new Qt3DCore::QEntity(m_root.get());
        auto *wrapper = new MaterialWrapper(mesh);
        // Brings the material into being, so the counts below show later changes only.
        wrapper->setShininess(10);
        int count = wrapper->applyCount();
        // Diffuse starts valid: an invalid colour stores the grey and applies.
        wrapper->setDiffuse(QColor("no such colour"));
        // The stored colour is replaced as well, so the getter returns the grey and never the
        // invalid colour that was passed in.
        QCOMPARE(wrapper->diffuse(), QColor("#777777"));
        QCOMPARE(wrapper->applyCount(), ++count);
        QCOMPARE(qobject_cast<Qt3DExtras::QPhongMaterial *>(wrapper->material())->diffuse(),
                 QColor("#777777"));
        // Specular starts invalid: an invalid colour equals it.
        wrapper->setSpecular(QColor());
        // The grey does not step in here: the equality test comes first, finds no change and
        // leaves the colour invalid.
        QVERIFY(!wrapper->specular().isValid());
        QCOMPARE(wrapper->applyCount(), count);
        // The same colour again: nothing.
        wrapper->setDiffuse(QColor("#777777"));
        // The grey stored above equals this colour, so the fallback behaves like any other value
        // in the comparison.
        QCOMPARE(wrapper->applyCount(), count);
    }

    void transparentPhongTakesColoursAndAlpha()
    {
        auto *mesh = new Qt3DCore::QEntity(m_root.get());
        auto *wrapper = new MaterialWrapper(mesh);
        // Chosen before the parameters, so each setter below has to reach a transparent phong that
        // already exists.
        wrapper->setMaterialType(1);
        wrapper->setDiffuse(QColor("#102030"));
        wrapper->setShininess(40);
        wrapper->setAlpha(0.25f);
        auto *material = qobject_cast<Qt3DExtras::QPhongAlphaMaterial *>(wrapper->material());
        QVERIFY(material);
        // The material keeps the alpha in its diffuse colour.
        QCOMPARE(material->diffuse().rgb(), QColor("#102030").rgb());
        QCOMPARE(material->shininess(), 40.0f);
        // Held in the colour's 16 bits: equal within 1/65535.
        QVERIFY(std::fabs(material->alpha() - 0.25f) < 1e-4f);
        wrapper->setAlpha(7); // beyond 1: opaque
        QVERIFY(std::fabs(material->alpha() - 1.0f) < 1e-4f);
    }

    void goochParameters()
    {
        auto *mesh = new Qt3DCore::QEntity(m_root.get());
        auto *wrapper = new MaterialWrapper(mesh);
        wrapper->setMaterialType(5);
        wrapper->setCool(Qt::blue);
        // The two diffuse factors arrive under other names: this one as the material's alpha, the
        // warm one as its beta. The different values would show a swap.
        wrapper->setCoolDiffuse(0.3f);
        wrapper->setWarm(Qt::yellow);
        wrapper->setWarmDiffuse(0.6f);
        auto *gooch = qobject_cast<Qt3DExtras::QGoochMaterial *>(wrapper->material());
        QCOMPARE(gooch->cool(), QColor(Qt::blue));
        QCOMPARE(gooch->alpha(), 0.3f);
        QCOMPARE(gooch->warm(), QColor(Qt::yellow));
        QCOMPARE(gooch->beta(), 0.6f);
    }

    void textures()
    {
        auto *mesh = new Qt3DCore::QEntity(m_root.get());
        auto *wrapper = new MaterialWrapper(mesh);
        wrapper->setMaterialType(3);
        // The file need not exist. The test looks only at the address stored in the loader, not at
        // a loaded image.
        const QUrl picture = QUrl::fromLocalFile("/nonexistent/picture.png");
        wrapper->setTexture(picture);
        auto *material = qobject_cast<Qt3DExtras::QTextureMaterial *>(wrapper->material());
        // The material hands out the general texture type; the cast is needed to read the source,
        // and it gives null if some other kind of texture was put in.
        auto *loader = qobject_cast<Qt3DRender::QTextureLoader *>(material->texture());
        QVERIFY(loader);
        QCOMPARE(loader->source(), picture);

        // Metal-rough: a base map that holds a colour leaves the base empty.
        wrapper->setMaterialType(4);
        // The map is a variant that may hold a colour or an address. A colour is not an address,
        // so the loader is there but its source stays empty.
        wrapper->setBaseMap(QVariant(QColor(Qt::red)));
        wrapper->setRoughnessMap(QVariant(picture));
        auto *metal = qobject_cast<Qt3DExtras::QMetalRoughMaterial *>(wrapper->material());
        // The metal-rough material also keeps its inputs as variants, so the texture pointer is
        // unwrapped before the cast.
        auto *base = qobject_cast<Qt3DRender::QTextureLoader *>(
            metal->baseColor().value<Qt3DRender::QAbstractTexture *>());
        auto *rough = qobject_cast<Qt3DRender::QTextureLoader *>(
            metal->roughness().value<Qt3DRender::QAbstractTexture *>());
        QVERIFY(base && rough);
        QCOMPARE(base->source(), QUrl());
        QCOMPARE(rough->source(), picture);
    }

    // --- wireframe -----------------------------------------------------------

    void wireframe()
    {
        auto *mesh = new Qt3DCore::QEntity(m_root.get());
        auto *wrapper = new MaterialWrapper(mesh);
        wrapper->setMaterialType(2);
        // 51 / 255 = 0.2, which gives an expected vector of (1, 0, 0.2) once the channels are
        // scaled to 0 to 1.
        wrapper->setDiffuse(QColor(255, 0, 51));
        wrapper->setThickness(3);
        auto *material = qobject_cast<WireframeMaterial *>(wrapper->material());
        QVERIFY(material);
        // Qt 3D connects a parameter to a shader uniform by its name, so this text has to match
        // the shader source exactly.
        QCOMPARE(material->colorParameter()->name(), QString("line.color"));
        const QVector3D colour = material->colorParameter()->value().value<QVector3D>();
        QVERIFY((colour - QVector3D(1, 0, 0.2f)).length() < 1e-5f);
        QCOMPARE(material->widthParameter()->value().toFloat(), 3.0f);
        // No alpha was set on the wrapper, so this is the opaque starting value.
        QCOMPARE(material->transparencyParameter()->value().toFloat(), 1.0f);
        QCOMPARE(material->parameters().size(), 3);

        // The effect: one OpenGL 3.3 core technique, forward, three stages
        // from the resources.
        CustomEffect *effect = material->customEffect();
        QCOMPARE(material->effect(), effect);
        QCOMPARE(effect->techniques().size(), 1);
        Qt3DRender::QTechnique *technique = effect->techniques().first();
        QCOMPARE(technique->graphicsApiFilter()->api(), Qt3DRender::QGraphicsApiFilter::OpenGL);
        // The geometry stage needs at least OpenGL 3.2, so a lower version here would not fit the
        // program checked below.
        QCOMPARE(technique->graphicsApiFilter()->majorVersion(), 3);
        QCOMPARE(technique->graphicsApiFilter()->minorVersion(), 3);
        QCOMPARE(technique->graphicsApiFilter()->profile(), Qt3DRender::QGraphicsApiFilter::CoreProfile);
        QCOMPARE(technique->filterKeys().size(), 1);
        // Qt's forward renderer picks techniques by this key and value. With a different pair the
        // material would find no technique there and draw nothing.
        QCOMPARE(technique->filterKeys().first()->name(), QString("renderingStyle"));
        QCOMPARE(technique->filterKeys().first()->value().toString(), QString("forward"));
        Qt3DRender::QShaderProgram *program = effect->shaderProgram();
        // GLSL wants the version line ahead of all other code. The check also catches a shader
        // resource that was not found, since its text would be empty.
        for (const QByteArray &code :
             {program->vertexShaderCode(), program->geometryShaderCode(), program->fragmentShaderCode()})
            QVERIFY(code.startsWith("#version 330 core"));
        // Faces away from the edges are not written (no black solid).
        QVERIFY(program->fragmentShaderCode().contains("discard"));
    }

    // --- light -----------------------------------------------------------------

    void dark_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("spot") << 1;
        QTest::newRow("point") << 2;
        QTest::newRow("directional") << 3;
    }
    // Intensity 0 disables the light and its entity, whatever the kind.
    void dark()
    {
        QFETCH(int, kind);
        auto *light = new Light(m_root.get());
        light->setType(kind);
        // The component exists although the light is dark: a starting intensity of 0 switches it
        // off but does not keep it from being made.
        QVERIFY(light->lightComponent());
        QVERIFY(!light->lightComponent()->isEnabled());
        QVERIFY(!light->isEnabled());
        // The same component is switched on again; the kind is not set a second time.
        light->setIntensity(0.8f);
        QVERIFY(light->lightComponent()->isEnabled());
        QVERIFY(light->isEnabled());
        QCOMPARE(light->lightComponent()->intensity(), 0.8f);
        // The light entity is scaled by 1000 for each of the three kinds.
        QCOMPARE(light->transform()->scale(), 1000.0f);
        // The way back to dark is tested too, as a light that was once on must not stay on.
        light->setIntensity(0);
        QVERIFY(!light->lightComponent()->isEnabled());
        QVERIFY(!light->isEnabled());
    }

    void kindChange()
    {
        auto *light = new Light(m_root.get());
        // Without a kind there is no component, so callers have to expect null here.
        QVERIFY(!light->lightComponent());
        light->setIntensity(1);
        light->setType(1);
        auto *spot = qobject_cast<Qt3DRender::QSpotLight *>(light->lightComponent());
        QVERIFY(spot);
        // A new spot light points straight down along z.
        QCOMPARE(spot->localDirection(), QVector3D(0, 0, -1));
        light->setCutOffAngle(0.3f);
        // The setter takes a hundredth of what the component stores: 0.3 becomes 30 degrees.
        QCOMPARE(spot->cutOffAngle(), 30.0f);
        Qt3DCore::QTransform *transform = light->transform();

        QPointer<Qt3DRender::QAbstractLight> old = spot;
        light->setType(2);
        QVERIFY(qobject_cast<Qt3DRender::QPointLight *>(light->lightComponent()));
        // Only the light component is exchanged. The transform stays the same object, so a pointer
        // to it remains good across a kind change.
        QCOMPARE(light->transform(), transform);
        QVERIFY(light->components().contains(transform));
        QVERIFY(!light->components().contains(old.data()));
        // The replaced component is taken off the entity and disabled at once but still exists, as
        // its deletion is delayed.
        QVERIFY(old && !old->isEnabled());
        // The limit is far above the delay of 1000 ms, so a slow machine does not fail the test.
        QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), 10000);
        QCOMPARE(light->componentsOfType<Qt3DRender::QAbstractLight>().size(), 1);

        light->setType(3);
        auto *directional = qobject_cast<Qt3DRender::QDirectionalLight *>(light->lightComponent());
        QCOMPARE(directional->worldDirection(), QVector3D(0, 0, -1));
        light->setType(0);
        // Kind 0 means no light. The component leaves the entity right away, so the count below
        // needs no wait.
        QVERIFY(!light->lightComponent());
        QCOMPARE(light->componentsOfType<Qt3DRender::QAbstractLight>().size(), 0);
    }

    // The light goes within the 1000 ms after a kind change (its mesh
    // object removed, the show cleared): the delayed deletion of the
    // replaced component goes with it.
    void removedWithinTheDelay()
    {
        auto *light = new Light(m_root.get());
        light->setIntensity(1);
        light->setType(1);
        QPointer<Qt3DRender::QAbstractLight> old = light->lightComponent();
        light->setType(2);
        // Confirms that the delay is still running. If the component were already gone, the rest
        // of the test would prove nothing.
        QVERIFY(old);
        delete light;
        QVERIFY(old.isNull());
        // Longer than the 1000 ms delay, so a timer that had outlived the light would fire here
        // and act on deleted objects. Getting past the wait is the check.
        QTest::qWait(1500);
    }

    void attenuation()
    {
        auto *light = new Light(m_root.get());
        light->setIntensity(1);
        light->setType(2);
        // Three different values show a mix-up of the terms, and as powers of two they are held
        // exactly in a float.
        light->setAttenuation(0.5f, 0.25f, 0.125f);
        auto *point = qobject_cast<Qt3DRender::QPointLight *>(light->lightComponent());
        QCOMPARE(point->constantAttenuation(), 0.5f);
        QCOMPARE(point->linearAttenuation(), 0.25f);
        QCOMPARE(point->quadraticAttenuation(), 0.125f);
        // Set after the component was made, so the change has to reach the existing light.
        light->setColor(Qt::cyan);
        QCOMPARE(point->color(), QColor(Qt::cyan));
    }

    // --- line ------------------------------------------------------------------

    void lineStructure()
    {
        auto *line = new LineDraw(m_root.get());
        // The line draw carries no components itself; the renderer and the material sit on a
        // separate line entity.
        QVERIFY(line->components().isEmpty());
        // Its nodes are the parent's, not the line draw's.
        for (Qt3DCore::QNode *node : std::initializer_list<Qt3DCore::QNode *>{
                 line->lineGeometry(), line->renderer(), line->material(), line->lineEntity()})
            QCOMPARE(node->parentNode(), m_root.get());
        // With this type each pair of indexes makes one segment, so two points give one line.
        QCOMPARE(line->renderer()->primitiveType(), Qt3DRender::QGeometryRenderer::Lines);
        QCOMPARE(line->renderer()->geometry(), line->lineGeometry());
        QVERIFY(line->lineEntity()->components().contains(line->renderer()));
        QVERIFY(line->lineEntity()->components().contains(line->material()));
        const auto attributes = line->lineGeometry()->attributes();
        QCOMPARE(attributes.size(), 2);
        // The checks depend on the order in which the attributes were added: position first, index
        // second.
        Qt3DRender::QAttribute *position = attributes.at(0);
        QCOMPARE(position->name(), Qt3DRender::QAttribute::defaultPositionAttributeName());
        QCOMPARE(position->vertexBaseType(), Qt3DRender::QAttribute::Float);
        QCOMPARE(position->vertexSize(), 3u);
        // Three floats of 4 bytes each, so the points follow one another without a gap.
        QCOMPARE(position->byteStride(), 12u);
        QCOMPARE(position->count(), 2u);
        QCOMPARE(position->buffer(), line->vertexBuffer());
        // Two points of 12 bytes, all zero: until setPoints() is called both ends lie at the
        // origin.
        QCOMPARE(line->vertexBuffer()->data(), QByteArray(24, 0));
        Qt3DRender::QAttribute *index = attributes.at(1);
        QCOMPARE(index->attributeType(), Qt3DRender::QAttribute::IndexAttribute);
        QCOMPARE(index->vertexBaseType(), Qt3DRender::QAttribute::UnsignedInt);
        QCOMPARE(index->count(), 2u);
        const QByteArray indexes = index->buffer()->data();
        // Two unsigned indexes of 4 bytes each. The size is checked before the copy below, which
        // reads exactly 8 bytes.
        QCOMPARE(indexes.size(), 8);
        quint32 pair[2];
        std::memcpy(pair, indexes.constData(), 8);
        QCOMPARE(pair[0], 0u);
        QCOMPARE(pair[1], 1u);
    }

    void linePoints_data()
    {
        QTest::addColumn<bool>("millimetres");
        QTest::addColumn<QVector<float>>("expected");
        // The buffer holds the start point and then the end point, x, y, z each. Millimetres are
        // divided by 1000, so 1000 becomes 1; metres go in unchanged.
        QTest::newRow("mm") << true << QVector<float>{1, 0, 0, 0, 2, 0};
        QTest::newRow("metres") << false << QVector<float>{1000, 0, 0, 0, 2000, 0};
    }
    void linePoints()
    {
        QFETCH(bool, millimetres);
        QFETCH(QVector<float>, expected);
        auto *line = new LineDraw(m_root.get());
        line->setPoints({1000, 0, 0}, {0, 2000, 0}, millimetres);
        QCOMPARE(floats(line->vertexBuffer()->data()), expected);
        line->setColor(Qt::magenta);
        // The line's colour is kept as the ambient colour of its material.
        QCOMPARE(line->material()->ambient(), QColor(Qt::magenta));
    }

    // The nodes of a line belong to the parent of the line draw, so deleteLine() has to remove
    // them one by one; Qt's parent ownership would keep them as long as the root.
    void lineDeletion()
    {
        auto *line = new LineDraw(m_root.get());
        QPointer<Qt3DCore::QNode> geometry = line->lineGeometry();
        QPointer<Qt3DCore::QNode> renderer = line->renderer();
        QPointer<Qt3DCore::QNode> material = line->material();
        QPointer<Qt3DCore::QNode> entity = line->lineEntity();
        line->deleteLine();
        // Geometry, renderer and material are gone when the call returns; only the line entity
        // waits for the event loop.
        QVERIFY(geometry.isNull() && renderer.isNull() && material.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(entity.isNull(), 5000);
        line->deleteLine(); // once only
        // After the deletion there is no vertex buffer to write to, so the call has to return
        // without touching it.
        line->setPoints({1, 1, 1}, {2, 2, 2}, true);
        delete line;
        // Covers the line draw and the four nodes that were siblings of it, as all of them were
        // children of the root.
        QCOMPARE(m_root->childNodes().size(), 0);
    }
};

// Each function and each data row starts from a fresh root made by init(), so the counts of
// children and components above start at zero.
QTEST_MAIN(TestSceneMaterials)
#include "tst_scenematerials.moc"
