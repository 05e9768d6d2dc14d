/*
 * Keeps one mesh entry as a type, a model file, a material, a colour and seven numbers, and gives
 * them all a common access by setting index. The index selects the JSON key, the field and the
 * conversion, so the key table, the switches and the number array must stay in step. Edits run
 * through setSetting or the file holder, and each one that changes something calls reportChange.
 * Copying and reading JSON reuse these paths, and both must set the type before the material,
 * because choosing a custom object clears the material.
 */
#include "motion/library/meshlib.h"

#include "core/utils.h"
#include "motion/library/libraryvalue.h"

#include <QJsonValue>

namespace {
// Indexed by MeshType, as is the label table below: a new type needs its text at the same position
// in both.
const char *const kMeshTypeKeys[] = {"not-found", "custom-object", "torus", "cone",
                                     "cube",      "cylinder",      "plane", "sphere"};
const char *const kMeshTypeLabels[] = {"Not Found", "Custom Object", "Torus", "Cone",
                                       "Cube",      "Cylinder",      "Plane", "Sphere"};
// The position is the setting index and the text is the key in saved files, so reordering or
// rewording breaks the reading of existing entries.
const char *const kMeshLibKeys[] = {"mesh-type",
                                    "mesh-file-name",
                                    "mesh-file-type",
                                    "mesh-file-data",
                                    "material-uuid",
                                    "default-colour",
                                    "default-scale",
                                    "correction-positionx",
                                    "correction-positiony",
                                    "correction-positionz",
                                    "correction-rotationx",
                                    "correction-rotationy",
                                    "correction-rotationz"};
// Settings from here on live in m_numbers, shifted down by this value: setting 6 is m_numbers[0]
// and setting 12 is m_numbers[6].
constexpr int kMeshFirstNumber = 6;
} // namespace

MeshLib::MeshLib(const QString &uuidText, const QString &name, QObject *parent)
    : OneLib(OneLib::MeshLib, uuidText, name, parent)
{
    setKeepsAppliedJson(false);
}

QString MeshLib::meshTypeKey(int type)
{
    // Any value outside 1 to 7 is turned into index 0 first, so the table is not read beyond its
    // ends.
    return QString::fromLatin1(kMeshTypeKeys[type >= CustomObject && type <= Sphere ? type : NotFound]);
}

QString MeshLib::meshTypeLabel(int type)
{
    return QString::fromLatin1(kMeshTypeLabels[type >= CustomObject && type <= Sphere ? type : NotFound]);
}

int MeshLib::meshTypeFromKey(const QString &key)
{
    // The search can start at Torus because "custom-object" gives the same result as unknown text.
    // "not-found" therefore gives CustomObject as well.
    for (int type = Torus; type <= Sphere; ++type) {
        if (key == QLatin1String(kMeshTypeKeys[type]))
            return type;
    }
    return CustomObject;
}

QList<int> MeshLib::meshTypes()
{
    return {CustomObject, Torus, Cone, Cube, Cylinder, Plane, Sphere};
}

QString MeshLib::settingKey(int index)
{
    return index >= 0 && index < SettingCount ? QString::fromLatin1(kMeshLibKeys[index]) : QString();
}

QVariant MeshLib::getSetting(int index) const
{
    switch (index) {
    case 0:
        return meshTypeKey(m_meshType);
    case 1:
        return m_file.name();
    case 2:
        return m_file.type();
    case 3:
        return m_file.base64Text();
    case 4:
        return m_material;
    case 5:
        return m_colour;
    default:
        if (index >= kMeshFirstNumber && index < SettingCount)
            return m_numbers[index - kMeshFirstNumber];
        return QVariant();
    }
}

// The index must be 6 to 12; the array access has no check of its own and relies on the one in
// setSetting. A refused value is logged together with the number that stays.
bool MeshLib::setNumber(int index, const QVariant &value, bool *changed)
{
    double &stored = m_numbers[index - kMeshFirstNumber];
    double number = 0;
    if (!LibraryValue::toNumber(value, &number)) {
        LibraryValue::warnNotNumber(QStringLiteral("Mesh \"%1\"").arg(name()), settingKey(index), value,
                                    stored);
        return false;
    }
    Utils::setIfChanged(number, stored, *changed);
    return true;
}

bool MeshLib::setSetting(int index, const QVariant &value)
{
    bool changed = false;
    switch (index) {
    case 0: {
        const QString key = value.toString();
        // The texts are compared, not the types. On a custom object the unknown text "disc"
        // differs from "custom-object", so it maps to CustomObject again, clears the material and
        // counts as a change.
        if (key != meshTypeKey(m_meshType)) {
            m_meshType = meshTypeFromKey(key);
            if (m_meshType == CustomObject)
                m_material = QUuid();
            changed = true;
        }
        break;
    }
    case 1:
        changed = m_file.setName(value.toString());
        break;
    case 2:
        changed = m_file.setType(value.toString());
        break;
    case 3:
        changed = m_file.setBase64Text(value.toString());
        break;
    case 4:
        Utils::setIfChanged(LibraryValue::toUuid(value), m_material, changed);
        break;
    case 5:
        Utils::setIfChanged(value.toString(), m_colour, changed);
        break;
    default:
        // The range tests must stand before setNumber, since negative indexes and those above 12
        // also arrive at this default branch.
        if (index < kMeshFirstNumber || index >= SettingCount || !setNumber(index, value, &changed))
            return false;
        break;
    }
    if (changed)
        reportChange();
    return true;
}

void MeshLib::loadFile(const QString &path)
{
    if (m_file.load(path))
        reportChange();
}

void MeshLib::clearFile()
{
    if (m_file.clear())
        reportChange();
}

void MeshLib::copyFrom(const OneLib *source)
{
    // A source of another kind, or null, gives only what the base class copies; the mesh settings
    // are left alone.
    OneLib::copyFrom(source);
    const auto *mesh = qobject_cast<const MeshLib *>(source);
    if (!mesh)
        return;
    for (const int index : {0, 1, 2}) // 3 below, without a text copy of the model
        setSetting(index, mesh->getSetting(index));
    if (m_file.setBase64(mesh->m_file.base64()))
        reportChange();
    // The material follows the type set above; the other way round, a custom object would lose the
    // material just copied.
    for (const int index : {4, 6, 5, 7, 8, 9, 10, 11, 12})
        setSetting(index, mesh->getSetting(index));
}

QJsonObject MeshLib::toJson() const
{
    QJsonObject json = OneLib::toJson();
    json.insert(settingKey(0), meshTypeKey(m_meshType));
    json.insert(settingKey(1), m_file.name());
    json.insert(settingKey(2), m_file.type());
    json.insert(settingKey(4), Utils::uuidToText(m_material));
    json.insert(settingKey(5), m_colour);
    for (int index = kMeshFirstNumber; index < SettingCount; ++index)
        json.insert(settingKey(index), m_numbers[index - kMeshFirstNumber]);
    // Index 3 is missing from the inserts above because the file holder adds the model data itself
    // under that key.
    return m_file.withBase64(json, settingKey(3));
}

bool MeshLib::fromJson(const QJsonObject &json)
{
    if (!OneLib::fromJson(json))
        return false;
    // A key that is absent or has another JSON type leaves its setting as it stands. Each
    // differing value reports on its own, so one call can report several times.
    for (int index = 0; index < SettingCount; ++index) {
        const QJsonValue value = json.value(settingKey(index));
        if (index < kMeshFirstNumber) {
            if (!value.isString())
                continue;
            // Has the effect of setSetting(3, ...) without wrapping the model text in a QVariant.
            if (index == 3) {
                if (m_file.setBase64Text(value.toString()))
                    reportChange();
            } else {
                setSetting(index,
                           index == 4 ? QVariant(Utils::textToUuid(value)) : QVariant(value.toString()));
            }
        } else if (value.isDouble()) {
            setSetting(index, value.toDouble());
        }
    }
    return true;
}
