// The wizard's dialog run inside the test program, for what Wine will not answer across processes:
// WM_QUERYDRAGICON, WM_GETICON, WM_GETFONT and MapDialogRect.
#include "template_table.h"
#include "wizard_dialog.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The wizard's dialog, which says when it is up: its window is written on the dialog's thread.
struct ObservedDialog : WizardDialog {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> shown{nullptr};
    ~ObservedDialog() override { CloseHandle(ready); }
    BOOL OnInitDialog() override
    {
        const BOOL focus = WizardDialog::OnInitDialog();
        shown = window;
        SetEvent(ready);
        return focus;
    }
};

struct RunningDialog {
    ObservedDialog dialog;
    HWND window = nullptr;
    HANDLE thread = nullptr;

    static DWORD WINAPI Run(void *param)
    {
        auto *self = static_cast<RunningDialog *>(param);
        self->dialog.DoModal();
        return 0;
    }
    RunningDialog()
    {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        if (WaitForSingleObject(dialog.ready, 5000) == WAIT_OBJECT_0)
            window = dialog.shown;
    }
    ~RunningDialog()
    {
        if (window)
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
    }
};

TEST(DialogInProcess, IconsFontAndLayoutInDialogUnits)
{
    RunningDialog running;
    HWND dialog = running.window;
    ASSERT_NE(dialog, nullptr);

    HICON icon = running.dialog.dialogIcon;
    ASSERT_NE(icon, nullptr) << "icon 128 loaded at construction";
    EXPECT_EQ(icon, LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(128)));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(dialog, WM_QUERYDRAGICON, 0, 0)), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0)), icon);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(dialog, WM_GETICON, ICON_SMALL, 0)), icon);

    LOGFONTA font{};
    ASSERT_TRUE(GetObjectA(reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)), sizeof font, &font));
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");

    RECT client{0, 0, 339, 217};
    MapDialogRect(dialog, &client);
    RECT actual;
    GetClientRect(dialog, &actual);
    EXPECT_EQ(actual.right, client.right);
    EXPECT_EQ(actual.bottom, client.bottom);

    size_t index = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child && index < std::size(kTemplate102);
         child = GetWindow(child, GW_HWNDNEXT), ++index) {
        const TemplateControl &c = kTemplate102[index];
        // The dialog manager maps the position and the size each on its own, as MapDialogRect
        // maps each field of a rectangle.
        RECT expected{c.x, c.y, c.cx, c.cy};
        MapDialogRect(dialog, &expected);
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
        EXPECT_EQ(r.left, expected.left) << "control " << index + 1;
        EXPECT_EQ(r.top, expected.top) << "control " << index + 1;
        EXPECT_EQ(r.right - r.left, expected.right) << "control " << index + 1;
        EXPECT_EQ(r.bottom - r.top, expected.bottom) << "control " << index + 1;
    }
    EXPECT_EQ(index, std::size(kTemplate102));
}

} // namespace
