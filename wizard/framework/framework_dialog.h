// A modal dialog from a template, with data exchange in both directions, command routing and
// message boxes owned by the dialog.
#pragma once

#include <windows.h>
#include <string>

class DataExchange;

class FrameworkDialog {
public:
    FrameworkDialog(UINT templateId, HWND parent);
    virtual ~FrameworkDialog() = default;
    FrameworkDialog(const FrameworkDialog &) = delete;
    FrameworkDialog &operator=(const FrameworkDialog &) = delete;

    virtual void DoDataExchange(DataExchange &) {}
    // Around a modal state the framework disables the window, and enables it again afterwards.
    virtual void BeginModalState() { EnableWindow(window, FALSE); }
    virtual void EndModalState() { EnableWindow(window, TRUE); }
    // Writes the fields into the controls; true moves the keyboard focus to the first tab stop.
    virtual BOOL OnInitDialog();
    virtual void OnOK();     // default: read the controls, end the dialog with IDOK
    virtual void OnCancel(); // default: end the dialog with IDCANCEL

    // Runs the dialog until it is ended; IDOK or IDCANCEL, or -1 when it could not be created.
    INT_PTR DoModal();
    void EndDialog(INT_PTR result) { ::EndDialog(window, result); }
    // True to copy the controls into the fields, false for the other way.
    void UpdateData(BOOL saveAndValidate);
    // A message box owned by the dialog: a modal state over it.
    int ShowMessage(const char *text, const char *caption, UINT type)
    {
        BeginModalState();
        const int answer = ::MessageBoxA(window, text, caption, type);
        EndModalState();
        return answer;
    }

    HWND window = nullptr;

protected:
    // A message the dialog handles itself; return true and set `result` when it did.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR &result);
    // A command from a control; the default routes IDOK to OnOK and IDCANCEL to OnCancel.
    virtual bool OnCommand(UINT id, UINT code);

private:
    // The one procedure of every framework dialog: no exception may leave it into the window
    // manager (data exchange allocates), so each message is handled inside a guard.
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    UINT templateId_;
    HWND parent_;
};

// Copies between the dialog's controls and its fields, in one direction per call.
class DataExchange {
public:
    DataExchange(HWND dialog, bool saveAndValidate) : dialog_(dialog), save_(saveAndValidate) {}
    // An edit control's text and a narrow text field.
    void Text(int id, std::string &field);
    // A check box's state (0 unchecked, 1 checked) and an integer field.
    void Check(int id, int &field);

private:
    HWND dialog_;
    bool save_;
};
