#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;
class QMenuBar;
class ScribbleArea;

// The scribble pad accessory: a menu bar over a ScribbleArea. File opens an
// image and saves the drawing in any format of the image writer ("&Save As"
// lists them); Options sets the pen colour and width (1 to 50) and clears
// the canvas. Every dialog goes through the program's prompt. Closing with
// unsaved changes asks Save, Discard or Cancel; a file that cannot be opened
// or written is reported, and after a failed save the drawing stays marked
// modified, so closing asks again. Closing the window that holds the pad
// (any ancestor up to the top-level window) asks the same question, and a
// Cancel keeps that window open. GUI thread.
class ScribbleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ScribbleWidget(QWidget *parent = nullptr);

    ScribbleArea *area() const { return m_scribbleArea; }
    // The actions of "&Save As", one per format of the image writer.
    const QList<QAction *> &saveAsActions() const { return m_saveAsActions; }

    static constexpr int minimumPenWidth = 1;
    static constexpr int maximumPenWidth = 50;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void open();
    void save();
    void penColor();
    void penWidth();

private:
    void createActions();
    void createMenus();
    bool askToSaveChanges();
    bool saveFile(const QByteArray &fileFormat);
    void watchAncestors();

    ScribbleArea *m_scribbleArea = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QMenu *m_saveAsMenu = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_optionMenu = nullptr;
    QAction *m_openAct = nullptr;
    QList<QAction *> m_saveAsActions;
    QAction *m_penColorAct = nullptr;
    QAction *m_penWidthAct = nullptr;
    QAction *m_clearScreenAct = nullptr;
    QList<QPointer<QWidget>> m_watchedAncestors;
};
