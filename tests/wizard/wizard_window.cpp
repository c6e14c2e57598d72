/*
 * Drives the wizard from a second process: the constructor starts Ambrecote.exe and polls for its
 * dialog, the members then read and change its controls by window messages, and the destructor
 * ends what still runs. One polling search finds both the dialog and its message boxes, telling
 * them apart by caption or by owner. Messages whose handling finishes by itself are sent; presses
 * that may open a modal box, and keys, are posted, so their effect has to be waited for.
 */
#include "wizard_window.h"

#include "beside_program.h"

#include <gtest/gtest.h>

namespace {

const char kCaption[] = "Quorvine Configuration for Halvex Pelinor Server 4.x";

struct Search {
    DWORD processId;
    HWND owner; // null: the dialog itself
    HWND found;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM param)
{
    auto &search = *reinterpret_cast<Search *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Message boxes have the class #32770 too, so process and class alone cannot tell one from the
    // wizard's dialog.
    if (pid != search.processId || !IsWindowVisible(window) || ClassOf(window) != "#32770")
        return TRUE;
    const bool wanted = search.owner ? GetWindow(window, GW_OWNER) == search.owner
                                     : WindowText(window) == kCaption;
    if (wanted) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForTopLevel(DWORD processId, HWND owner)
{
    for (int i = 0; i < 200; ++i) {
        Search search{processId, owner, nullptr};
        // EnumWindows also returns FALSE when the callback stops it at a match, so the result is
        // judged by `found` alone.
        EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        // 200 passes with 25 ms between them give up after about 5 seconds.
        Sleep(25);
    }
    return nullptr;
}

} // namespace

std::string WindowText(HWND window)
{
    // GetWindowText does not ask a control of another process for its text: WM_GETTEXT does.
    const LRESULT length = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    // WM_GETTEXT counts the terminating NUL in the buffer size but not in its result: for "Save"
    // the length is 4, the buffer 5 and `got` 4, so the resize drops the NUL.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const LRESULT got = SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(got));
    return text;
}

std::string ClassOf(HWND window)
{
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

WizardWindow::WizardWindow()
{
    std::wstring path = BesideThisProgram(L"Ambrecote.exe");
    // CreateProcessW may write into its command line, hence a modifiable string; the quotes keep a
    // path with spaces together as the first argument.
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const BOOL started = CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process);
    EXPECT_TRUE(started) << "cannot start Ambrecote.exe, error " << GetLastError();
    if (started)
        dialog = WaitForTopLevel(process.dwProcessId, nullptr);
    EXPECT_NE(dialog, nullptr) << "the wizard's dialog did not appear";
}

WizardWindow::~WizardWindow()
{
    if (process.hProcess) {
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 99);
            // TerminateProcess only starts the ending, so this waits, at most 5 seconds, for the
            // process to be gone.
            WaitForSingleObject(process.hProcess, 5000);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

std::string WizardWindow::Text(int id) const { return WindowText(Control(id)); }

bool WizardWindow::Checked(int id) const
{
    return SendMessageA(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void WizardWindow::Click(int id)
{
    // Sent, not posted: the button toggles and notifies the dialog before this returns.
    SendMessageA(Control(id), BM_CLICK, 0, 0);
}

void WizardWindow::Type(int id, const std::string &text)
{
    SendMessageA(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void WizardWindow::PressSave()
{
    // Posted: the dialog's Save runs a message box, which a sent message would wait for.
    PostMessageA(Control(IDOK), BM_CLICK, 0, 0);
}

void WizardWindow::PressKey(int id, WPARAM key)
{
    // With TRUE as the last argument the first is a window handle. Posting keeps this ahead of the
    // keys in the queue, and posted keys pass through the dialog's message loop, which gives keys
    // such as Tab and Enter their dialog meaning.
    PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(id)), TRUE);
    const UINT scan = MapVirtualKeyA(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
    // The low word is the repeat count and bits 16 to 23 the scan code; a release also sets bits
    // 30 and 31. Enter, scan code 0x1C, gives 0x001C0001 down and 0xC01C0001 up.
    PostMessageA(Control(id), WM_KEYDOWN, key, 1 | (scan << 16));
    PostMessageA(Control(id), WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
}

MessageBoxSeen WizardWindow::WaitForMessageBox()
{
    MessageBoxSeen box;
    box.window = WaitForTopLevel(process.dwProcessId, dialog);
    if (!box.window)
        return box;
    box.caption = WindowText(box.window);
    box.text = WindowText(GetDlgItem(box.window, 0xFFFF)); // the box's text control
    for (HWND child = GetWindow(box.window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        if (ClassOf(child) == "Button")
            box.buttons.push_back(WindowText(child));
        // The static type is a number in the low style bits, not a flag, so it is masked and
        // compared.
        if (ClassOf(child) == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            SendMessageA(child, STM_GETICON, 0, 0) != 0)
            box.iconShown = true;
    }
    return box;
}

void WizardWindow::Dismiss(const MessageBoxSeen &box)
{
    if (!box.window)
        return;
    PostMessageA(GetDlgItem(box.window, IDOK), BM_CLICK, 0, 0);
    for (int i = 0; i < 200 && IsWindow(box.window); ++i)
        Sleep(25);
    EXPECT_FALSE(IsWindow(box.window)) << "the message box did not close";
}

DWORD WizardWindow::WaitForExit()
{
    // Stays the result when no process was started or 10 seconds pass without an exit.
    DWORD code = STILL_ACTIVE;
    if (process.hProcess && WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    return code;
}
