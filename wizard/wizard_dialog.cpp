/*
 * Runs the wizard's dialog: three choice buttons of which one at most stays on, two texts, and a
 * Save that stores them and leaves the dialog open. Controls and fields agree only after an
 * UpdateData call, so the handlers read the controls first, then work on the fields and write them
 * back. While minimised, the window draws its own icon.
 */
#include "wizard_dialog.h"

#include "framework/framework_app.h"
#include "resource.h"
#include "settings_writer.h"

WizardDialog::WizardDialog() : FrameworkDialog(IDD_WIZARD, nullptr)
{
    FrameworkApp *app = FrameworkApp::Current();
    HINSTANCE instance = app && app->instance ? app->instance : GetModuleHandleA(nullptr);
    dialogIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_WIZARD));
}

void WizardDialog::DoDataExchange(DataExchange &exchange)
{
    exchange.Text(IDC_CONTEXT, contextText);
    exchange.Check(IDC_EMAIL, emailChoice);
    exchange.Check(IDC_FULL_NAME, fullNameChoice);
    exchange.Text(IDC_SERVER, serverText);
    exchange.Check(IDC_USER_ID, userIdChoice);
}

BOOL WizardDialog::OnInitDialog()
{
    FrameworkDialog::OnInitDialog();
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(dialogIcon));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(dialogIcon));
    return TRUE; // the focus goes to the first tab stop, Save
}

void WizardDialog::OnOK()
{
    // Typing does not change the fields, so the texts are fetched here before they are saved.
    UpdateData(TRUE);
    switch (SaveWizardSettings(serverText.c_str(), contextText.c_str(), userIdChoice, fullNameChoice, emailChoice)) {
    case SaveOutcome::NoStep1Choice:
        ShowMessage("You must select an option for Step 1", "Error", MB_OK);
        break;
    case SaveOutcome::Saved:
        ShowMessage("Settings Saved", "Saved", MB_OK);
        break;
    case SaveOutcome::WriteFailed:
        ShowMessage("The settings could not be saved. Run the wizard as an administrator.", "Error", MB_OK);
        break;
    }
    UpdateData(FALSE);
}

// The button has already toggled itself; setting the fields undoes a toggle of the pressed one.
void WizardDialog::OnChoice(int &chosen)
{
    // Without this read, the UpdateData(FALSE) below would replace newly typed texts with the
    // older field contents.
    UpdateData(TRUE);
    userIdChoice = fullNameChoice = emailChoice = 0;
    // `chosen` refers to one of the three fields just cleared, so it must be set last. With email
    // on and user ID pressed, the read gives 1 for both and only user ID remains; pressing user ID
    // again reads 0 and restores 1.
    chosen = 1;
    UpdateData(FALSE);
}

bool WizardDialog::OnCommand(UINT id, UINT code)
{
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_USER_ID:
            OnChoice(userIdChoice);
            return true;
        case IDC_FULL_NAME:
            OnChoice(fullNameChoice);
            return true;
        case IDC_EMAIL:
            OnChoice(emailChoice);
            return true;
        }
    }
    // IDOK and IDCANCEL are not among the cases above; the base routes them to OnOK and OnCancel.
    return FrameworkDialog::OnCommand(id, code);
}

bool WizardDialog::OnMessage(UINT message, WPARAM, LPARAM, INT_PTR &result)
{
    if (message == WM_QUERYDRAGICON) {
        result = reinterpret_cast<INT_PTR>(dialogIcon);
        return true;
    }
    if (message == WM_PAINT && IsIconic(window)) {
        OnPaint();
        result = TRUE;
        return true;
    }
    return false; // not minimised: the framework's default painting
}

// The added 1 rounds an odd positive remainder up: a width of 37 with a 32-wide icon gives 6 / 2 =
// 3, while 36 gives 5 / 2 = 2.
POINT CentredIconPosition(int clientWidth, int clientHeight, int iconWidth, int iconHeight)
{
    // C++ division truncates toward zero: a width of 20 with a 32-wide icon gives -5, not -6.
    return POINT{(clientWidth - iconWidth + 1) / 2, (clientHeight - iconHeight + 1) / 2};
}

void WizardDialog::OnPaint()
{
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted; without it WM_PAINT would keep coming.
    HDC dc = BeginPaint(window, &paint);
    SendMessageA(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int cx = GetSystemMetrics(SM_CXICON);
    const int cy = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(window, &client);
    const POINT at = CentredIconPosition(client.right - client.left, client.bottom - client.top, cx, cy);
    DrawIcon(dc, at.x, at.y, dialogIcon);
    EndPaint(window, &paint);
}
