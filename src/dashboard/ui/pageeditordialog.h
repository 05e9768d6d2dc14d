#pragma once

#include <QDialog>

#include <functional>

namespace Ui {
class PageEditorDialog;
}

// The modal editor of one dashboard page's name, description, background
// image and grid. The density rule (rows 14 x d, columns 12 x d, single
// element d by d) rewrites the four sizes only when the user changes the
// density or unticks "Custom management": filling the dialog from a page
// shows a density derived from its rows and changes no size, so OK on an
// untouched dialog stores what was there.
//
// A name check, when set, runs on OK: a non-empty answer is shown through
// the program's prompt as a warning and the dialog stays open.
//
// Thread: GUI thread only.
class PageEditorDialog : public QDialog
{
    Q_OBJECT
public:
    using NameCheck = std::function<QString(const QString &name)>;

    PageEditorDialog(bool editing, QWidget *parent = nullptr);
    ~PageEditorDialog() override;

    QString pageName() const;
    void setPageName(const QString &name);
    // Plain text.
    QString description() const;
    void setDescription(const QString &description);
    // The path field; setting it does not reload the preview.
    QString background() const;
    void setBackground(const QString &background);
    int columns() const;
    void setColumns(int columns);
    int rows() const;
    void setRows(int rows);
    int singleElementColumns() const;
    void setSingleElementColumns(int columns);
    int singleElementRows() const;
    void setSingleElementRows(int rows);
    bool customSize() const;
    // Ticks or unticks "Custom management" and, without custom size, shows
    // the density derived from the rows (rows / 14, within 1 to 8). Changes
    // none of the four sizes.
    void setCustomSize(bool custom);
    int density() const;

    void setNameCheck(NameCheck check) { m_nameCheck = std::move(check); }
    // The folder a relative background path is read from for the preview.
    void setFolder(const QString &folder) { m_folder = folder; }

    // The preview's pixmap (null when none is shown).
    QPixmap preview() const;

public slots:
    void accept() override;

private slots:
    void on_densitySpinBox_valueChanged(int density);
    void on_checkBox_stateChanged(int state);
    void loadImage();
    void on_backgroundPushButton_clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyDensity(int density);
    void showImage(bool clearWhenUnreadable);

    Ui::PageEditorDialog *ui;
    NameCheck m_nameCheck;
    QString m_folder;
    // Set while the dialog is filled from a page: no size is rewritten.
    bool m_filling = false;
};
