#pragma once

#include <QWidget>

#include <memory>

class ConsoleMapping;
class QLCDNumber;

namespace Ui {
class ConsoleMappingWidget;
}

// The page on which the operator sees and teaches the console mapping: per
// target (speed control, seven axes) the mapped value with "Change Mapping"
// and "Remove", and on a second tab the twelve raw channels and the enable
// button. Every change goes through the mapping, whose newData() brings the
// page up to date; an axis's display is outlined while it is learned and
// enabled only while it is mapped.
//
// Thread: GUI thread.
class ConsoleMappingWidget final : public QWidget
{
    Q_OBJECT
public:
    // mapping: not owned, outlives the page; null shows an empty page.
    explicit ConsoleMappingWidget(ConsoleMapping *mapping, QWidget *parent = nullptr);
    ~ConsoleMappingWidget() override;

public slots:
    void newData();

private slots:
    void on_speedControlButton_clicked();
    void on_xButton_clicked();
    void on_yButton_clicked();
    void on_zButton_clicked();
    void on_pButton_clicked();
    void on_tButton_clicked();
    void on_rButton_clicked();
    void on_cButton_clicked();
    void on_speedControlRemove_clicked();
    void on_xRemove_clicked();
    void on_yRemove_clicked();
    void on_zRemove_clicked();
    void on_pRemove_clicked();
    void on_tRemove_clicked();
    void on_rRemove_clicked();
    void on_cRemove_clicked();

private:
    void startMapping(int axis);
    void removeMapping(int axis);
    QLCDNumber *axisNumber(int axis) const;

    std::unique_ptr<Ui::ConsoleMappingWidget> m_ui;
    ConsoleMapping *m_mapping = nullptr;
};
