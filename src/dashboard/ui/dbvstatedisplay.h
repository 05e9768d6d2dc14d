#pragma once

#include "dashboard/ui/dbvvaluedisplay.h"

// "State - Display": the text that the first parameter's state mapping
// gives for its value, in the state's colours (an empty text in the
// configuration's default colours when no active state matches). The unit
// stays empty; the format is not used.
//
// Thread: GUI thread only.
class DbvStateDisplay : public DbvValueDisplay
{
    Q_OBJECT
public:
    static constexpr const char *Name = "State - Display";

    explicit DbvStateDisplay(DbvCanvas *board);

    // Runs the editor dialog modally (no parent) under the board's modal
    // guard.
    void openEditor() override;
    QString elementName() const override { return QString::fromLatin1(Name); }
    // Mode 2: state colours.
    void updateValues(int mode) override;
    void updateDisplay() override;
    void checkParameters() override;

    void loadSettings(QSettings *settings) override;
    void saveSettings(QSettings *settings) override;
    void saveSettingsJson(QJsonObject &json) override;
    void loadSettingsJson(const QJsonObject &json) override;
};
