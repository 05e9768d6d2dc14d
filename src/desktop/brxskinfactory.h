#pragma once

#include "app/ui/skinfactory.h"

// Builds the desktop programs' skins for the core object.
class BRXSkinFactory final : public SkinFactory
{
public:
    QMainWindow *createSkin(ClientBRX *client, AppProperties *appProperties, AppData *appData,
                            ShowData *showData, unsigned index, const Requests &requests) override;
    void closeWithoutPrompt(QMainWindow *skin) override;
};
