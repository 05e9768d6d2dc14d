#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

// The independent image library of the tests (image_peer.py, Python's
// PIL): writes animated GIFs and reads back images the system wrote,
// sharing no code with Qt's image plug-ins. Each call runs the script once
// and waits for it (bounded).
class ImagePeer final
{
public:
    ImagePeer() = delete;

    // What PIL read from a file.
    struct Facts
    {
        QString format; // PIL's name: "PNG", "BMP", "JPEG", "GIF"
        QSize size;
        int frames = 0;
        QList<QColor> pixels; // of the asked points, first frame
    };

    // Writes an animated GIF of `frames` frames (one: a plain GIF), each
    // filled with its own colour: red, green, blue, yellow, ...
    static bool writeGif(const QString &path, int frames, const QSize &size, QString *error);
    // Reads `path` and the colours at `points`. False with PIL's reason in
    // *error when it is no image PIL reads or a point lies outside it.
    static bool probe(const QString &path, const QList<QPoint> &points, Facts *facts, QString *error);

    static QString script();
    // The system interpreter, which sees the Debian python3-pil package.
    static QString python();

private:
    static bool run(const QStringList &arguments, QByteArray *output, QString *error);
};
