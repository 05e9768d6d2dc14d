#pragma once

#include "dashboard/ui/dbvsingleparametereditor.h"

namespace Ui {
class DbvStateDisplayEditor;
}
class DbvStateDisplay;

// The modal editor of a state display: header, background
// and orientation on tab 0, the parameter's display configuration on tab 1.
//
// Thread: GUI thread only.
class DbvStateDisplayEditor : public DbvSingleParameterEditor
{
    Q_OBJECT
public:
    explicit DbvStateDisplayEditor(DbvStateDisplay *element, QWidget *parent = nullptr);
    ~DbvStateDisplayEditor() override;

protected:
    void writeOptions() override;

private:
    Ui::DbvStateDisplayEditor *ui;
    QPointer<DbvStateDisplay> m_display;
};
