// Ambrecote's application object: shows the wizard modally and ends when it is closed.
#include "framework/framework_app.h"
#include "wizard_dialog.h"

class WizardApp : public FrameworkApp {
public:
    BOOL InitInstance() override
    {
        Enable3dControls();
        {
            WizardDialog dialog;
            dialog.DoModal(); // Exit's cancel result tells nothing more
        }
        return FALSE; // no message loop of the framework's own: the program ends
    }
};

// Constructed before the entry point runs.
static WizardApp theApp;
