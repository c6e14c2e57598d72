#include "framework_app.h"

FrameworkApp *FrameworkApp::current_ = nullptr;

FrameworkApp::FrameworkApp() { current_ = this; }

FrameworkApp::~FrameworkApp()
{
    if (current_ == this)
        current_ = nullptr;
}

BOOL FrameworkApp::OnCommand(UINT id)
{
    if (id == kHelpCommand) {
        OnHelp();
        return TRUE;
    }
    return FALSE;
}

int FrameworkApp::Run(HINSTANCE moduleInstance)
{
    instance = moduleInstance;
    if (!InitInstance())
        return 0;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

// The program's entry point hands over to the application object constructed before it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    FrameworkApp *app = FrameworkApp::Current();
    return app ? app->Run(instance) : 1;
}
