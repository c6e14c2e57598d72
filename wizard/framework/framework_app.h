// The application object of our small dialog framework: one static instance, whose
// InitInstance runs from the program's entry point.
#pragma once

#include <windows.h>

class FrameworkApp {
public:
    FrameworkApp();
    virtual ~FrameworkApp();
    FrameworkApp(const FrameworkApp &) = delete;
    FrameworkApp &operator=(const FrameworkApp &) = delete;

    // The one application object, set by its constructor.
    static FrameworkApp *Current() { return current_; }

    // The program's work. Its result is the framework's question whether to run a message loop
    // of its own; this framework has none (a modal dialog brings its own loop), so true or false
    // both end the program when InitInstance returns.
    virtual BOOL InitInstance() { return FALSE; }

    // Three-dimensional dialog controls: every Windows since 95 draws them so; kept for the call.
    BOOL Enable3dControls() { return TRUE; }

    HINSTANCE instance = nullptr;

    // The entry point's work: InitInstance, and the program ends.
    int Run(HINSTANCE instance);

private:
    static FrameworkApp *current_;
};
