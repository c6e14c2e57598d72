/*
 * Ties a C++ dialog object to the window the system creates from a template. DoModal passes the
 * object's address as the creation parameter, DialogProc stores it with the window at
 * WM_INITDIALOG, and later messages find the object there and are offered to OnMessage before
 * OnCommand. UpdateData makes a short-lived DataExchange whose direction decides whether
 * DoDataExchange reads or writes the controls.
 */
#include "framework_dialog.h"

#include "framework_app.h"

#include <vector>

FrameworkDialog::FrameworkDialog(UINT templateId, HWND parent) : templateId_(templateId), parent_(parent) {}

INT_PTR FrameworkDialog::DoModal()
{
    FrameworkApp *app = FrameworkApp::Current();
    HINSTANCE instance = app && app->instance ? app->instance : GetModuleHandleA(nullptr);
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId_), parent_, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

void FrameworkDialog::UpdateData(BOOL saveAndValidate)
{
    DataExchange exchange(window, saveAndValidate != FALSE);
    DoDataExchange(exchange);
}

BOOL FrameworkDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void FrameworkDialog::OnOK()
{
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void FrameworkDialog::OnCancel() { EndDialog(IDCANCEL); }

bool FrameworkDialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR &) { return false; }

bool FrameworkDialog::OnCommand(UINT id, UINT)
{
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

INT_PTR CALLBACK FrameworkDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto *self = reinterpret_cast<FrameworkDialog *>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        // Set before OnInitDialog runs, because its UpdateData reaches the controls through this
        // handle.
        self->window = window;
    }
    auto *self = reinterpret_cast<FrameworkDialog *>(GetWindowLongPtrA(window, DWLP_USER));
    // Messages that come before WM_INITDIALOG, such as WM_SETFONT, find no object yet and get the
    // default handling.
    if (!self)
        return FALSE;
    try {
        return self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        // Out of memory, most likely: the message is dropped, reported as handled, and the
        // dialog stays as it was.
        return TRUE;
    }
}

INT_PTR FrameworkDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    INT_PTR result = 0;
    // The result becomes the dialog procedure's own return value, which the system takes as the
    // reply for a few messages only, WM_QUERYDRAGICON among them.
    if (OnMessage(message, wParam, lParam, result))
        return result;
    if (message == WM_COMMAND)
        return OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    if (message == WM_NCDESTROY)
        window = nullptr;
    // Everything else, painting included, is the system dialog procedure's default.
    return FALSE;
}

void DataExchange::Text(int id, std::string &field)
{
    HWND control = GetDlgItem(dialog_, id);
    if (!save_) {
        SetWindowTextA(control, field.c_str());
        return;
    }
    const int length = GetWindowTextLengthA(control);
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(control, text.data(), length + 1);
    // The reported length may exceed the real text, so the copy ends at the first NUL rather than
    // at `length`.
    field.assign(text.data());
}

void DataExchange::Check(int id, int &field)
{
    if (save_)
        field = IsDlgButtonChecked(dialog_, id) == BST_CHECKED ? 1 : 0;
    else
        CheckDlgButton(dialog_, id, field ? BST_CHECKED : BST_UNCHECKED);
}
