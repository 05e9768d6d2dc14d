// Saves a screenshot of the whole X display it runs on (DISPLAY) as a PNG.
//
//   tarvel_grab [--wait <s> [--shows x,y=rrggbb]... [--hides x,y=rrggbb]...] <file.png>
//
// --wait: grabs every 500 ms until something is drawn on the display (more
// than a few hundred pixels differ from its top-left pixel) and the display
// stayed the same for 2 s, or the seconds have passed. With --shows, also
// until every pixel named so has its colour (a window that is up); with
// --hides, until any pixel named so has another colour (a window gone);
// then prints "still since <ms> ms": when, after its start, the display
// last changed. Exit 0 when saved (and settled, with --wait), 2 when saved
// but the display did not settle in time, 1 when nothing could be saved.
// Runs on the xcb platform whatever QT_QPA_PLATFORM says: the display is
// the point.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QVector>

#include <cstdio>
#include <cstring>

namespace {
bool grabDrawn(const QImage &image)
{
    const QRgb background = image.pixel(0, 0);
    int drawn = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixel(x, y) != background && ++drawn > 300)
                return true;
        }
    }
    return false;
}
// One pixel of the display and the colour it is to have.
struct Pixel
{
    QPoint point;
    QRgb colour = 0;
    bool matches(const QImage &image) const
    {
        return image.rect().contains(point) && (image.pixel(point) & 0xffffff) == (colour & 0xffffff);
    }
};

// "x,y=rrggbb"
bool parsePixel(const char *text, Pixel *pixel)
{
    const QList<QByteArray> parts = QByteArray(text).split('=');
    const QList<QByteArray> at = parts.value(0).split(',');
    bool xOk = false, yOk = false, colourOk = false;
    if (parts.size() != 2 || at.size() != 2 || parts[1].size() != 6)
        return false;
    pixel->point = QPoint(at[0].toInt(&xOk), at[1].toInt(&yOk));
    pixel->colour = parts[1].toUInt(&colourOk, 16);
    return xOk && yOk && colourOk;
}
} // namespace

int main(int argc, char **argv)
{
    int waitSeconds = -1;
    const char *file = nullptr;
    QVector<Pixel> shows, hides;
    bool usage = false;
    for (int i = 1; i < argc && !usage; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--wait") == 0 && hasValue) {
            waitSeconds = QByteArray(argv[++i]).toInt();
            usage = waitSeconds <= 0;
        } else if ((std::strcmp(argv[i], "--shows") == 0 || std::strcmp(argv[i], "--hides") == 0) &&
                   hasValue) {
            Pixel pixel;
            usage = !parsePixel(argv[i + 1], &pixel);
            (argv[i][2] == 's' ? shows : hides).append(pixel);
            ++i;
        } else if (!file && argv[i][0] != '-') {
            file = argv[i];
        } else {
            usage = true;
        }
    }
    if (!file || usage || ((!shows.isEmpty() || !hides.isEmpty()) && waitSeconds < 0)) {
        std::fprintf(stderr,
                     "usage: tarvel_grab [--wait <s> [--shows x,y=rrggbb]... [--hides x,y=rrggbb]...] "
                     "<file.png>\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "tarvel_grab: no screen\n");
        return 1;
    }
    const auto wanted = [&](const QImage &image) {
        for (const Pixel &pixel : shows) {
            if (!pixel.matches(image))
                return false;
        }
        for (const Pixel &pixel : hides) {
            if (!pixel.matches(image))
                return true;
        }
        return hides.isEmpty();
    };
    constexpr qint64 SettleMs = 2000;
    QElapsedTimer clock, unchanged;
    clock.start();
    unchanged.start();
    qint64 lastChange = 0;
    QImage shot = screen->grabWindow(0).toImage();
    bool drawn = waitSeconds < 0;
    while (!drawn && clock.elapsed() < qint64(waitSeconds) * 1000) {
        QThread::msleep(500);
        const QImage next = screen->grabWindow(0).toImage();
        if (next != shot) {
            unchanged.restart();
            lastChange = clock.elapsed();
        }
        shot = next;
        drawn = grabDrawn(shot) && wanted(shot) && unchanged.elapsed() >= SettleMs;
    }
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(file), "PNG")) {
        std::fprintf(stderr, "tarvel_grab: cannot grab or save %s\n", file);
        return 1;
    }
    if (waitSeconds > 0 && drawn)
        std::printf("still since %lld ms\n", static_cast<long long>(lastChange));
    return drawn ? 0 : 2;
}
