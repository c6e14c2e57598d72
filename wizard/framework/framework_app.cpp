#include "framework_app.h"

FrameworkApp *FrameworkApp::current_ = nullptr;

FrameworkApp::FrameworkApp() { current_ = this; }

FrameworkApp::~FrameworkApp()
{
    if (current_ == this)
        current_ = nullptr;
}

int FrameworkApp::Run(HINSTANCE moduleInstance)
{
    instance = moduleInstance;
    InitInstance();
    return 0;
}

// The program's entry point hands over to the application object constructed before it.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    FrameworkApp *app = FrameworkApp::Current();
    return app ? app->Run(instance) : 1;
}
