/*
 * Builds the About form and fills its version line once, from the server version the show holds at
 * that moment.
 */
#include "aboutwidget.h"

#include "core/version.h"
#include "show/showdata.h"
#include "showuiresources.h"
#include "ui_aboutwidget.h"

AboutWidget::AboutWidget(ShowData *show, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::AboutWidget>())
{
    // Comes before setupUi, as the form's images must be registered by the time it loads them.
    registerShowUiResources();
    m_ui->setupUi(this);
    setWindowTitle(tr("About"));
    m_ui->labelApplicatioName->setText(QStringLiteral("TARVEL"));
    // A null show reads as "not connected".
    m_ui->labelVersionNumber->setText(versionLine(show ? show->serverVersion() : QString()));
}

AboutWidget::~AboutWidget() = default;

QString AboutWidget::versionLine(const QString &serverVersion)
{
    const QString app = QStringLiteral("App v") + QStringLiteral(TARVEL_VERSION_TEXT);
    if (serverVersion.isEmpty())
        return app + QStringLiteral(" | Server not connected");
    return app + QStringLiteral(" | Server v") + serverVersion;
}
