// The wizard's one window: three numbered questions and Save, which writes the quorvine settings.
#pragma once

#include "framework/framework_dialog.h"

#include <string>

class WizardDialog : public FrameworkDialog {
public:
    WizardDialog();
    ~WizardDialog() override = default;

    void DoDataExchange(DataExchange &exchange) override;
    BOOL OnInitDialog() override;
    void OnOK() override; // Save: never ends the dialog
    // OnCancel (Exit) is the framework's: it ends the dialog, writing nothing.

    // The fields, bound to the controls by DoDataExchange.
    std::string contextText;
    int emailChoice = 0;
    int fullNameChoice = 0;
    std::string serverText;
    int userIdChoice = 0;
    HICON dialogIcon = nullptr;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR &result) override;
    bool OnCommand(UINT id, UINT code) override;

private:
    void OnChoice(int &chosen);
    void OnPaint();
};

// Where the icon is drawn in a client area of the given size: centred, truncating toward zero.
POINT CentredIconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight);
