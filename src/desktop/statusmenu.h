#pragma once

#include <QWidget>

// An empty widget kept for the status bar's menu; nothing builds it yet.
class StatusMenu : public QWidget
{
    Q_OBJECT
public:
    explicit StatusMenu(QWidget *parent = nullptr);
};
