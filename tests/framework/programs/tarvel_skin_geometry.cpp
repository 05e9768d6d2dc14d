// Stores a skin geometry that fills the primary screen's available area in
// a profile's application settings (an INI file), for the skin of the
// "single-app" mode and the first skin of the "multi-app" mode, each only
// while no part of that skin's geometry is stored: a profile's first use
// gets a desktop at screen size, and the operator's later moves and
// resizes (which the skin stores itself) are kept.
//
//   tarvel_skin_geometry <settings file>
//
// Prints the geometry it stored ("stored x y width height") or "kept".
// Exit 0 on either, 1 when there is no screen or the file cannot be
// written. Runs on the platform the environment names (the display the
// program will open on).

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvel_skin_geometry <settings file>\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "tarvel_skin_geometry: no screen\n");
        return 1;
    }
    const QRect area = screen->availableGeometry();
    QSettings settings(QString::fromLocal8Bit(argv[1]), QSettings::IniFormat);
    const QStringList fields{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                             QStringLiteral("height")};
    const int values[] = {area.x(), area.y(), area.width(), area.height()};
    bool stored = false;
    for (const QString &prefix : {QStringLiteral("window/brxfull"), QStringLiteral("window/brxfull/0")}) {
        bool any = false;
        for (const QString &field : fields)
            any = any || settings.contains(prefix + QLatin1Char('/') + field);
        if (any)
            continue;
        for (int i = 0; i < fields.size(); ++i)
            settings.setValue(prefix + QLatin1Char('/') + fields.at(i), values[i]);
        stored = true;
    }
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        std::fprintf(stderr, "tarvel_skin_geometry: cannot write %s\n", argv[1]);
        return 1;
    }
    if (stored)
        std::printf("stored %d %d %d %d\n", area.x(), area.y(), area.width(), area.height());
    else
        std::printf("kept\n");
    return 0;
}
