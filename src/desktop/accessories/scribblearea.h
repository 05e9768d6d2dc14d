#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

// The scribble pad's canvas: freehand strokes with the left mouse button on
// a white 32-bit RGB image, drawn with round caps and joins in the pen's
// colour and width; each segment repaints only the rectangle it touched.
// The image grows to 128 pixels beyond the widget when the widget outgrows
// it and never shrinks, so shrinking and growing the window keeps the
// drawing. Saving writes only what the widget shows. GUI thread.
class ScribbleArea : public QWidget
{
    Q_OBJECT

public:
    explicit ScribbleArea(QWidget *parent = nullptr);

    // Loads an image file (any format the image reader knows); on failure
    // returns false and changes nothing. A loaded image is padded with white
    // to at least the widget's size; the modified flag is cleared. The
    // reader's reason of a failure goes to *error when given.
    bool loadImageFile(const QString &fileName, QString *error = nullptr);
    // Writes the visible part (the image cut or padded with white to the
    // widget's size) in `format`, default quality. True when written, which
    // clears the modified flag; on failure the flag stays as it was and the
    // writer's reason goes to *error when given.
    bool writeImageFile(const QString &fileName, const char *format, QString *error = nullptr);

    void setPenColor(const QColor &color) { m_penColor = color; }
    void setPenWidth(int width) { m_penWidth = width; }
    QColor penColor() const { return m_penColor; }
    int penWidth() const { return m_penWidth; }
    bool isModified() const { return m_modified; }
    const QImage &image() const { return m_image; }

    // The margin by which the image grows beyond the widget.
    static constexpr int growthMargin = 128;

public slots:
    void clearImage();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void drawLineTo(const QPoint &endPoint);
    static void resizeImage(QImage *image, const QSize &newSize);

    bool m_modified = false;
    bool m_scribbling = false;
    int m_penWidth = 1;
    QColor m_penColor = Qt::blue;
    QImage m_image;
    QPoint m_lastPoint;
};
