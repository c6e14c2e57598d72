// The application object of our small dialog framework: one static instance, whose
// InitInstance runs from the program's entry point.
#pragma once

#include <windows.h>

class FrameworkDialog;

class FrameworkApp {
public:
    FrameworkApp();
    virtual ~FrameworkApp();
    FrameworkApp(const FrameworkApp &) = delete;
    FrameworkApp &operator=(const FrameworkApp &) = delete;

    // The one application object, set by its constructor.
    static FrameworkApp *Current() { return current_; }

    // Return true to enter the framework's message loop, false to end the program.
    virtual BOOL InitInstance() { return FALSE; }
    // Routes a command that no window handled; the standard Help command goes to OnHelp.
    virtual BOOL OnCommand(UINT id);
    // The framework's default Help handler: there is no help file, so nothing happens.
    virtual void OnHelp() {}

    // Three-dimensional dialog controls: every Windows since 95 draws them so; kept for the call.
    BOOL Enable3dControls() { return TRUE; }

    HINSTANCE instance = nullptr;
    FrameworkDialog *mainWindow = nullptr; // the dialog that stands for the application

    // The entry point's work: InitInstance, then the message loop if it asked for one.
    int Run(HINSTANCE instance);

private:
    static FrameworkApp *current_;
};

// The framework's standard Help command.
constexpr UINT kHelpCommand = 0xE146;
