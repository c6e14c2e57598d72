// The real Ambrecote.exe, started as a process and driven with window messages.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

struct MessageBoxSeen {
    HWND window = nullptr;
    std::string caption;
    std::string text;
    std::vector<std::string> buttons; // texts of its visible buttons
    bool iconShown = false;
};

class WizardWindow {
public:
    // Starts the program beside the test program and waits (bounded) for its dialog.
    WizardWindow();
    // Ends the program if it is still running.
    ~WizardWindow();
    WizardWindow(const WizardWindow &) = delete;
    WizardWindow &operator=(const WizardWindow &) = delete;

    HWND dialog = nullptr;
    HWND Control(int id) const { return GetDlgItem(dialog, id); }
    std::string Text(int id) const;
    bool Checked(int id) const;

    // A choice button clicked: returns once the dialog has handled the click.
    void Click(int id);
    void Type(int id, const std::string &text);
    // The Save button pressed; the dialog then shows a message box.
    void PressSave();
    // A key pressed in the control that has the focus after WM_NEXTDLGCTL moved it to `id`.
    void PressKey(int id, WPARAM key);

    // The message box the dialog shows next (bounded wait), or one with no window.
    MessageBoxSeen WaitForMessageBox();
    // Presses the box's OK button and waits until it is gone.
    void Dismiss(const MessageBoxSeen &box);

    // Waits (bounded) for the program to end; its exit code, or STILL_ACTIVE.
    DWORD WaitForExit();

    PROCESS_INFORMATION process{};
};

std::string WindowText(HWND window);
std::string ClassOf(HWND window);
