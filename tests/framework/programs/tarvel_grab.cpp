// Saves a screenshot of the whole X display it runs on (DISPLAY) as a PNG.
//
//   tarvel_grab [--wait <s>] <file.png>
//
// --wait: grabs every 500 ms until something is drawn on the display (more
// than a few hundred pixels differ from its top-left pixel) and the display
// stayed the same for 2 s, or the seconds have passed. Exit 0 when saved
// (and settled, with --wait), 2 when saved but the display did not settle
// in time, 1 when nothing could be saved. Runs on the xcb
// platform whatever QT_QPA_PLATFORM says: the display is the point.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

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
} // namespace

int main(int argc, char **argv)
{
    int waitSeconds = -1;
    const char *file = nullptr;
    if (argc == 2) {
        file = argv[1];
    } else if (argc == 4 && std::strcmp(argv[1], "--wait") == 0) {
        waitSeconds = QByteArray(argv[2]).toInt();
        file = argv[3];
    }
    if (!file || (argc == 4 && waitSeconds <= 0)) {
        std::fprintf(stderr, "usage: tarvel_grab [--wait <s>] <file.png>\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "tarvel_grab: no screen\n");
        return 1;
    }
    constexpr qint64 SettleMs = 2000;
    QElapsedTimer clock, unchanged;
    clock.start();
    unchanged.start();
    QImage shot = screen->grabWindow(0).toImage();
    bool drawn = waitSeconds < 0;
    while (!drawn && clock.elapsed() < qint64(waitSeconds) * 1000) {
        QThread::msleep(500);
        const QImage next = screen->grabWindow(0).toImage();
        if (next != shot)
            unchanged.restart();
        shot = next;
        drawn = grabDrawn(shot) && unchanged.elapsed() >= SettleMs;
    }
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(file), "PNG")) {
        std::fprintf(stderr, "tarvel_grab: cannot grab or save %s\n", file);
        return 1;
    }
    return drawn ? 0 : 2;
}
