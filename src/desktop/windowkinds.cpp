/*
 * Answers questions about window kinds from constant tables. Whatever concerns a single kind goes
 * through row(), which turns an unusable value into null, so the public functions can fall back to
 * "null", 0 or false instead of failing. The creation order joins its own list of kinds with the
 * window counts of the main table, while the editor and close maps are small separate tables
 * searched from the front.
 */
#include "windowkinds.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <initializer_list>

namespace WindowKinds {
namespace {

// Bits that can be combined: row 23 carries PerObject and NoContent, 1 + 2 = 3.
enum Flag : unsigned {
    PerObject = 1u << 0,
    NoContent = 1u << 1,
    // Read back from its string form, but written as "null".
    WrittenAsNull = 1u << 2,
};

struct KindRow
{
    int kind;
    const char *name; // without the "Widget" prefix; null: no kind
    // How many times creationOrder() repeats the kind. With 0, as for 28, the value is still a
    // kind with a name, but no window is created for it.
    int windows;
    unsigned flags;
};

// One row per kind value 0..82 (77 is no kind and 32 stands for none).
constexpr std::array<KindRow, 83> kRows{{
    {0, "DeviceManualControl", 1, 0},
    {1, "WagonManualControl", 1, 0},
    {2, "GroupManualControl", 1, 0},
    {3, "ConstructManualControl", 1, 0},
    {4, "LinkManualControl", 1, 0},
    {5, "DeviceViewer", 1, 0},
    {6, "WagonViewer", 1, 0},
    {7, "GroupViewer", 1, 0},
    {8, "ConstructViewer", 1, 0},
    {9, "LinkViewer", 1, 0},
    {10, "ScenicObjectSetup", 1, 0},
    {11, "ScenicObjectSettings", 1, PerObject},
    {12, "IOSetup", 1, 0},
    {13, "ConnectionWindow", 1, 0},
    {14, "TimeCueBuilder", 20, PerObject},
    {15, "TimeCueStore", 1, 0},
    {16, "TimeLineBuilder", 20, PerObject},
    {17, "TimeLineStore", 1, 0},
    {18, "TimerView", 1, 0},
    {19, "Chat", 1, 0},
    {20, "SimpleCueBuilder", 1, 0},
    {21, "Visualiser", 1, 0},
    {22, "VisualiserMultiview", 1, 0},
    {23, "VisualiserSettings", 1, PerObject | NoContent},
    {24, "CollisionDetectionSetup", 1, NoContent},
    {25, "PlaybackHolder", 1, 0},
    {26, "About", 1, 0},
    {27, "LogIn", 1, 0},
    {28, "NewUser", 0, 0},
    {29, "AppProperties", 1, 0},
    {30, "ShowWizzard", 1, 0},
    {31, "ShowProperties", 1, 0},
    {32, nullptr, 0, 0},
    {33, "Menu", 1, 0},
    {34, "ActionSetup", 1, 0},
    {35, "ZoneSetup", 1, 0},
    {36, "Dashboard", 1, 0},
    {37, "IndicatorView", 1, 0},
    {38, "IndicatorSetup", 1, 0},
    {39, "ButtonView", 1, 0},
    {40, "ButtonSetup", 1, 0},
    {41, "JoystickMapping", 1, NoContent},
    {42, "ConsoleMapping", 1, 0},
    {43, "JoystickMotionControl", 1, 0},
    {44, "ConsoleDesktop", 0, 0},
    {45, "ConsoleDesktopLevel1", 0, 0},
    {46, "ConsoleDesktopLevel2", 0, 0},
    {47, "Library", 1, 0},
    {48, "ConfigLibSettings", 1, PerObject},
    {49, "ObjectLibSettings", 1, PerObject},
    {50, "TagLibSettings", 1, PerObject},
    {51, "MeshLibSettings", 1, PerObject},
    {52, "ImageLibSettings", 1, PerObject},
    {53, "ShowLibSettings", 1, PerObject},
    {54, "IOLibSettings", 1, PerObject},
    {55, "DKMainWindow", 1, NoContent},
    {56, "Calculator", 1, 0},
    {57, "Calendar", 1, 0},
    {58, "DigitalClock", 1, 0},
    {59, "EncoderScalingCalculator", 1, 0},
    {60, "MoviePlayer", 1, 0},
    {61, "Scribble", 1, 0},
    {62, "StopWatch", 1, 0},
    {63, "Note", 1, 0},
    {64, "Keyboard", 1, WrittenAsNull},
    {65, "DeviceSettings", 1, PerObject},
    {66, "WagonSettings", 1, PerObject | NoContent},
    {67, "ConstructSettings", 1, PerObject},
    {68, "MeshObjectSettings", 1, PerObject},
    {69, "GroupSettings", 1, PerObject},
    {70, "ActionSettings", 1, PerObject},
    {71, "IndicatorSettings", 1, PerObject},
    {72, "ButtonSettings", 1, PerObject},
    {73, "IOSettings", 1, PerObject},
    {74, "ZoneSettings", 1, PerObject},
    {75, "Access", 0, 0},
    {76, "Logs", 0, 0},
    {77, nullptr, 0, 0},
    {78, "MosquittoBroker", 0, 0},
    {79, "ArtDMXCommand", 0, 0},
    {80, "ArtDMX", 0, 0},
    {81, "ArtDMXCombo", 0, 0},
    {82, "LTCReader", 0, 0},
}};

// row() uses the kind value as the array index, so a row left out or swapped would hand out
// another kind's data. Evaluated at compile time, this check turns such a slip into a build error.
constexpr bool rowsInValueOrder()
{
    for (std::size_t i = 0; i < kRows.size(); ++i)
        if (kRows[i].kind != static_cast<int>(i))
            return false;
    return true;
}
static_assert(rowsInValueOrder(), "one row per kind value, in value order");

// The list does not own its elements. Their array lives as long as the row it initialises, which
// for the namespace-scope table below is the whole run.
struct EditorRow
{
    int source;
    std::initializer_list<int> editors;
};

const EditorRow kEditorRows[] = {
    {0, {65}},
    {1, {66}},
    {2, {69}},
    {3, {67}},
    {4, {65, 66}},
    {10, {11}},
    {11, {68}},
    {12, {73}},
    {15, {14}},
    {17, {16}},
    {21, {23}},
    {22, {23}},
    {34, {70}},
    {35, {74}},
    {38, {71}},
    {40, {72}},
    {43, {65, 66, 67, 69}},
    {44, {65, 66, 67, 69}},
    {45, {65, 66, 67, 69}},
    {46, {65, 66, 67, 69}},
    {47, {48, 49, 50, 51, 52, 53, 54}},
    {49, {68}},
    {67, {68}},
};

struct CloseRow
{
    int source;
    int target;
};
constexpr CloseRow kCloseRows[] = {{15, 14}, {17, 16}};

// Creation order of the windows; the count of each comes from its row.
constexpr int kCreationKinds[] = {0,  1,  2,  3,  4,  10, 5,  6,  7,  8,  9,  12, 13, 25, 20, 14, 15, 16,
                                  17, 18, 19, 26, 27, 29, 30, 31, 21, 22, 23, 24, 33, 34, 35, 36, 38, 37,
                                  40, 39, 41, 42, 43, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59,
                                  60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 73, 74, 71, 72, 11};

// The range is tested before the array is indexed, so negative and too large values are fine to
// pass. The nameless rows 32 and 77 give null as well, which makes a non-null result mean a real
// kind with a usable name.
const KindRow *row(int kind)
{
    if (kind < 0 || kind >= static_cast<int>(kRows.size()) || !kRows[kind].name)
        return nullptr;
    return &kRows[kind];
}

QString stringForm(const KindRow &r)
{
    return QStringLiteral("Widget") + QLatin1String(r.name);
}

} // namespace

QString name(int kind)
{
    const KindRow *r = row(kind);
    // The flag makes the round trip one-way for 64: name(64) is "null", and fromName("null") is
    // 32.
    if (!r || (r->flags & WrittenAsNull))
        return QStringLiteral("null");
    return stringForm(*r);
}

int fromName(const QString &text)
{
    // Built once, at the first call; the language makes that initialisation thread-safe, and
    // afterwards the map is only read. The keys come from stringForm() and not from name(),
    // otherwise "WidgetKeyboard" would be missing from the map.
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> map;
        for (const KindRow &r : kRows)
            if (r.name)
                map.insert(stringForm(r), r.kind);
        return map;
    }();
    return byName.value(text, NoKind);
}

bool isKind(int kind)
{
    return row(kind) != nullptr;
}

int windowCount(int kind)
{
    const KindRow *r = row(kind);
    return r ? r->windows : 0;
}

bool isPerObject(int kind)
{
    const KindRow *r = row(kind);
    return r && (r->flags & PerObject);
}

bool hasNoContent(int kind)
{
    const KindRow *r = row(kind);
    return r && (r->flags & NoContent);
}

QVector<int> creationOrder()
{
    QVector<int> order;
    // Kind 14 stands once in the list and has 20 windows, so it adds 20 entries in a row. The 70
    // listed kinds give 68 * 1 + 2 * 20 = 108 windows. A new kind needs both a place in the list
    // and a count above 0, or it gets no window.
    for (int kind : kCreationKinds)
        for (int i = 0; i < windowCount(kind); ++i)
            order.append(kind);
    return order;
}

QVector<int> editorKinds(int sourceKind)
{
    // The first row with the source wins, so a source's editors belong in one row; a second row
    // for it would never be reached.
    const auto it = std::find_if(std::begin(kEditorRows), std::end(kEditorRows),
                                 [sourceKind](const EditorRow &r) { return r.source == sourceKind; });
    if (it == std::end(kEditorRows))
        return {};
    return QVector<int>(it->editors.begin(), it->editors.end());
}

int closeKind(int sourceKind)
{
    // Only the two store windows have a target: 15 gives 14 and 17 gives 16.
    for (const CloseRow &r : kCloseRows)
        if (r.source == sourceKind)
            return r.target;
    return NoKind;
}

} // namespace WindowKinds
