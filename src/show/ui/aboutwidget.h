#pragma once

#include <QWidget>

#include <memory>

class ShowData;
namespace Ui {
class AboutWidget;
}

// The About window: the product logo, the application name and one line
// with this program's version and that of the show server the front end is
// linked to ("App v1.5.25 | Server v1.5.25", or "... | Server not
// connected" before the server's welcome). The line is filled once, at
// construction, and not updated afterwards.
//
// Thread: GUI thread only.
class AboutWidget final : public QWidget
{
    Q_OBJECT
public:
    AboutWidget(ShowData *show, QWidget *parent = nullptr);
    ~AboutWidget() override;

    // The version line for a server version text (empty: not connected).
    static QString versionLine(const QString &serverVersion);

private:
    std::unique_ptr<Ui::AboutWidget> m_ui;
};
