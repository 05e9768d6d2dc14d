#pragma once

#include "dashboard/ui/dbvsingleparametereditor.h"

namespace Ui {
class DbvValueDisplayEditor;
}
class DbvValueDisplay;

// The modal editor of a value display: header, background, format
// and orientation on tab 0, the parameter's display configuration on tab 1.
//
// Thread: GUI thread only.
class DbvValueDisplayEditor : public DbvSingleParameterEditor
{
    Q_OBJECT
public:
    explicit DbvValueDisplayEditor(DbvValueDisplay *element, QWidget *parent = nullptr);
    ~DbvValueDisplayEditor() override;

protected:
    void writeOptions() override;

private:
    Ui::DbvValueDisplayEditor *ui;
    QPointer<DbvValueDisplay> m_display;
};
