/*
 * Keeps a freehand drawing in an in-memory image and shows it one to one, so image pixels and
 * widget pixels share coordinates. Mouse press, move and release feed drawLineTo, which paints
 * into the image and schedules a repaint; paintEvent just copies from the image. Resizing and
 * loading both keep the image at least as large as the widget. Strokes and clearing set the
 * modified flag, and a successful load or save resets it.
 */
#include "scribblearea.h"

#include <QImageReader>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>

ScribbleArea::ScribbleArea(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StaticContents);
}

bool ScribbleArea::loadImageFile(const QString &fileName, QString *error)
{
    QImageReader reader(fileName);
    QImage loadedImage = reader.read();
    if (loadedImage.isNull()) {
        if (error)
            *error = reader.errorString();
        return false;
    }
    // Strokes need an image a painter draws on: an indexed or transparent
    // file is laid on white as 32-bit RGB, then padded to the widget.
    QImage rgbImage(loadedImage.size(), QImage::Format_RGB32);
    rgbImage.fill(qRgb(255, 255, 255));
    QPainter painter(&rgbImage);
    painter.drawImage(QPoint(0, 0), loadedImage);
    painter.end();
    // Takes the larger value per dimension: a 300x900 file in a 500x500 widget becomes 500x900.
    resizeImage(&rgbImage, rgbImage.size().expandedTo(size()));
    m_image = rgbImage;
    m_modified = false;
    update();
    return true;
}

bool ScribbleArea::writeImageFile(const QString &fileName, const char *format, QString *error)
{
    // Works on a copy, so cutting to the widget's size leaves strokes outside the visible part in
    // m_image.
    QImage visibleImage = m_image;
    resizeImage(&visibleImage, size());
    QImageWriter writer(fileName, format);
    if (!writer.write(visibleImage)) {
        if (error)
            *error = writer.errorString();
        return false;
    }
    m_modified = false;
    return true;
}

void ScribbleArea::clearImage()
{
    m_image.fill(qRgb(255, 255, 255));
    m_modified = true;
    update();
}

void ScribbleArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_lastPoint = event->pos();
    m_scribbling = true;
}

void ScribbleArea::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_scribbling)
        drawLineTo(event->pos());
}

void ScribbleArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_scribbling) {
        // Draws the last segment; after a click without movement both ends are equal, which gives
        // the dot.
        drawLineTo(event->pos());
        m_scribbling = false;
    }
}

void ScribbleArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirtyRect = event->rect();
    painter.drawImage(dirtyRect, m_image, dirtyRect);
}

void ScribbleArea::resizeEvent(QResizeEvent *event)
{
    // With an empty image, a 500x500 widget gives 628x628. Growing to 600x600 then changes
    // nothing, while 700x400 gives 828x628.
    if (width() > m_image.width() || height() > m_image.height()) {
        const int newWidth = qMax(width() + growthMargin, m_image.width());
        const int newHeight = qMax(height() + growthMargin, m_image.height());
        resizeImage(&m_image, QSize(newWidth, newHeight));
        update();
    }
    QWidget::resizeEvent(event);
}

void ScribbleArea::drawLineTo(const QPoint &endPoint)
{
    QPainter painter(&m_image);
    painter.setPen(QPen(m_penColor, m_penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The raster engine strokes nothing for a line of length 0, whatever
    // its caps: a click draws the round dot of the pen as a point.
    if (endPoint == m_lastPoint)
        painter.drawPoint(endPoint);
    else
        painter.drawLine(m_lastPoint, endPoint);
    m_modified = true;
    const int rad = (m_penWidth / 2) + 2;
    // Must run before m_lastPoint moves on, since the rectangle spans both ends. The margin covers
    // ink beside the line: width 5 gives 2 + 2 = 4 pixels.
    update(QRect(m_lastPoint, endPoint).normalized().adjusted(-rad, -rad, +rad, +rad));
    m_lastPoint = endPoint;
}

// Keeps the content at the top left without scaling: a smaller size cuts it, a larger one adds
// white.
void ScribbleArea::resizeImage(QImage *image, const QSize &newSize)
{
    if (image->size() == newSize)
        return;
    QImage newImage(newSize, QImage::Format_RGB32);
    newImage.fill(qRgb(255, 255, 255));
    QPainter painter(&newImage);
    painter.drawImage(QPoint(0, 0), *image);
    painter.end();
    *image = newImage;
}
