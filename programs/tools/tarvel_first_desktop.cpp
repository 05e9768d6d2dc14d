// Stores the first desktop of a profile in its application settings (an
// INI file), each part only while the profile holds none of it, so that
// the operator's later changes are kept:
// - a skin geometry that fills the primary screen's available area, for
//   the skin of the "single-app" mode and the first skin of the
//   "multi-app" mode (the skin stores its own moves and resizes there);
// - the window layout "Last logged out", which a login reopens (in the
//   desktop window mode; the show wizard's "Last Show" too): the
//   visualiser and the playbacks on the left, the device manual control
//   on the right, sized to the screen.
//
//   tarvel_first_desktop <settings file>
//   tarvel_first_desktop --last-backup <show file> <settings file>
//   tarvel_first_desktop --forget-simulated-positions <settings file>
//
// Prints what it stored. Exit 0, or 1 when there is no screen or the file
// cannot be written. Runs on the platform the environment names (the
// display the program will open on).
//
// With --last-backup it stores only the show file the back end opens at
// its start ("appsettings/server-last-backup"), whatever letters its path
// holds, and needs no screen.
//
// With --forget-simulated-positions it removes only the resting positions
// the motion simulators keep ("motioncontrol/"), so that the simulated
// machines of the next start stand where a first start puts them (the
// demos' hoists at 0, their lowest point); it needs no screen. A real
// drive's position is the drive's own and is not kept there.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {
const QString kLayout = QStringLiteral("window_manager/Last logged out");
// The menu bar and the quick buttons above the window area, in pixels.
constexpr int kSkinFrame = 64;

bool anyKey(const QSettings &settings, const QString &prefix, const QStringList &fields)
{
    for (const QString &field : fields) {
        if (settings.contains(prefix + QLatin1Char('/') + field))
            return true;
    }
    return false;
}

void store(QSettings &settings, const QString &prefix, const QRect &rect, int visible = -1)
{
    settings.setValue(prefix + QStringLiteral("/x"), rect.x());
    settings.setValue(prefix + QStringLiteral("/y"), rect.y());
    settings.setValue(prefix + QStringLiteral("/width"), rect.width());
    settings.setValue(prefix + QStringLiteral("/height"), rect.height());
    if (visible >= 0)
        settings.setValue(prefix + QStringLiteral("/visible"), visible);
}

bool written(QSettings &settings, const char *file)
{
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        std::fprintf(stderr, "tarvel_first_desktop: cannot write %s\n", file);
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--last-backup") == 0) {
        QCoreApplication app(argc, argv);
        QSettings settings(QString::fromLocal8Bit(argv[3]), QSettings::IniFormat);
        const QString show = QString::fromLocal8Bit(argv[2]);
        settings.setValue(QStringLiteral("appsettings/server-last-backup"), show);
        if (!written(settings, argv[3]))
            return 1;
        std::printf("appsettings/server-last-backup: %s\n", show.toLocal8Bit().constData());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--forget-simulated-positions") == 0) {
        QCoreApplication app(argc, argv);
        QSettings settings(QString::fromLocal8Bit(argv[2]), QSettings::IniFormat);
        settings.remove(QStringLiteral("motioncontrol"));
        if (!written(settings, argv[2]))
            return 1;
        std::printf("motioncontrol: removed\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvel_first_desktop [--last-backup <show file> | "
                             "--forget-simulated-positions] <settings file>\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "tarvel_first_desktop: no screen\n");
        return 1;
    }
    const QRect area = screen->availableGeometry();
    QSettings settings(QString::fromLocal8Bit(argv[1]), QSettings::IniFormat);
    const QStringList fields{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                             QStringLiteral("height")};
    for (const QString &prefix : {QStringLiteral("window/brxfull"), QStringLiteral("window/brxfull/0")}) {
        if (anyKey(settings, prefix, fields))
            continue;
        store(settings, prefix, area);
        std::printf("%s: %d %d %d %d\n", qPrintable(prefix), area.x(), area.y(), area.width(), area.height());
    }

    settings.beginGroup(kLayout);
    const bool layoutStored = !settings.childGroups().isEmpty();
    settings.endGroup();
    if (!layoutStored) {
        const int width = area.width();
        const int height = qMax(200, area.height() - kSkinFrame);
        const int left = width * 62 / 100;
        const int top = height * 56 / 100;
        store(settings, kLayout + QStringLiteral("/WidgetVisualiser"), QRect(0, 0, left, top), 1);
        store(settings, kLayout + QStringLiteral("/WidgetPlaybackHolder"), QRect(0, top, left, height - top),
              1);
        store(settings, kLayout + QStringLiteral("/WidgetDeviceManualControl"),
              QRect(left, 0, width - left, height), 1);
        std::printf("%s: Visualiser, PlaybackHolder, DeviceManualControl\n", qPrintable(kLayout));
    }
    return written(settings, argv[1]) ? 0 : 1;
}
