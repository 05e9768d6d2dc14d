#pragma once

#include <QPoint>
#include <QVector>
#include <QWidget>

// The designer area of the timeline builder. It builds no children: the
// area stays empty, and nothing feeds it a timeline or reads a curve back.
// Its two slots have nothing to act on and nothing connects to them; the
// code writer behind importData is a pure function of its own.
// Thread: GUI thread.
class TimeLineDesigner final : public QWidget
{
    Q_OBJECT
public:
    explicit TimeLineDesigner(QWidget *parent = nullptr);
    ~TimeLineDesigner() override;

    // The curve code of integer points (x a time, y a value), in list
    // order: each point after the first is one segment ending at its
    // normalised (u, w), with handles (c, w') and (c, w), where (u', w')
    // is the previous point's, (0, 0) for the first segment, and c the
    // middle of u' and u. Three fixed decimals. Empty when the points span
    // no time or no value, or are fewer than two.
    static QString curveCode(const QVector<QPoint> &points);
    // The five points the designer writes on import.
    static QVector<QPoint> importPoints();

public slots:
    void textEditTextChanged();
    void importData(int result);
};
