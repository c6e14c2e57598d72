// The real wizard, started as a program and driven with window messages under Xvfb.
#include "quorvine_key.h"
#include "template_table.h"
#include "wizard_window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using QuorvineKey::Sz;
// The User ID, Full Name and Email Address buttons of template 102.
const int kChoices[] = {1000, 1001, 1002};

// The wizard runs as a separate program on the same registry, so the vendor key is cleared on both
// sides of each test. Taking the whole vendor key also removes the volatile one that
// ARefusedWriteIsNotConfirmed creates.
class WizardDialogTest : public ::testing::Test {
protected:
    void SetUp() override { QuorvineKey::Remove(true); }
    void TearDown() override { QuorvineKey::Remove(true); }

    // The one pressed choice button, 0 for none, -1 for several.
    static int Pressed(const WizardWindow &w)
    {
        // Goes from 0 to the ID and then to -1 as pressed buttons turn up. As -1 is not zero, a
        // third one leaves it at -1.
        int pressed = 0;
        for (int id : kChoices)
            if (w.Checked(id))
                pressed = pressed ? -1 : id;
        return pressed;
    }
    // The box that a save shows next: its caption and text, one OK button, no icon, modal over
    // the dialog; dismissed, and the dialog works again afterwards.
    static void AnswerBox(WizardWindow &w, const char *caption, const char *text)
    {
        const MessageBoxSeen box = w.WaitForMessageBox();
        // ASSERT leaves only this helper, so after a missing box the calling test goes on with its
        // own checks.
        ASSERT_NE(box.window, nullptr) << "no message box \"" << text << "\"";
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"}) << "MB_OK alone: one OK button";
        EXPECT_FALSE(box.iconShown) << "MB_OK alone: no icon";
        EXPECT_FALSE(IsWindowEnabled(w.dialog)) << "the box is modal over the dialog";
        w.Dismiss(box);
        // Polls for up to 2 seconds, 80 times 25 ms, and stops as soon as the dialog is enabled.
        for (int i = 0; i < 80 && !IsWindowEnabled(w.dialog); ++i)
            Sleep(25); // the box is gone a moment before its call returns
        EXPECT_TRUE(IsWindowEnabled(w.dialog)) << "the dialog works again after the box";
    }
};

TEST_F(WizardDialogTest, OpensEmptyWhateverTheKeyHolds)
{
    // A complete earlier configuration, stored before the program starts. The empty fields below
    // show that the wizard does not load it.
    QuorvineKey::Set("ldapServer", "old.example.com");
    QuorvineKey::Set("ldapContext0", "o=old");
    QuorvineKey::Set("ldapMethod", "2");
    QuorvineKey::Set("ldapFilter", "(login=%s)");
    WizardWindow w;
    ASSERT_NE(w.dialog, nullptr);
    EXPECT_EQ(w.Text(1003), "");
    EXPECT_EQ(w.Text(1004), "");
    EXPECT_EQ(Pressed(w), 0);

    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    // GetFocus would see only the calling thread's windows; this asks the wizard's own thread. The
    // call fails unless cbSize is set first.
    ASSERT_TRUE(GetGUIThreadInfo(w.process.dwThreadId, &gui));
    EXPECT_EQ(gui.hwndFocus, w.Control(IDOK)) << "the focus starts on Save";
}

TEST_F(WizardDialogTest, ChoiceButtonsStayExclusive)
{
    WizardWindow w;
    ASSERT_NE(w.dialog, nullptr);
    w.Type(1003, "pelinor.example.com");
    w.Type(1004, "o=support");
    // The repeated clicks matter: the buttons are automatic check boxes, which a second click
    // would release, yet the expected choice stays pressed. The other steps move the choice
    // forwards and backwards.
    const struct {
        int click;
        int pressed;
    } clicks[] = {{1000, 1000}, {1000, 1000}, {1001, 1001}, {1001, 1001}, {1002, 1002}, {1000, 1000}, {1002, 1002}};
    for (const auto &c : clicks) {
        w.Click(c.click);
        EXPECT_EQ(Pressed(w), c.pressed) << "after a click on " << c.click;
    }
    EXPECT_EQ(w.Text(1003), "pelinor.example.com") << "typed texts stay";
    EXPECT_EQ(w.Text(1004), "o=support");
    EXPECT_FALSE(QuorvineKey::Exists()) << "a click writes nothing";
}

TEST_F(WizardDialogTest, SaveWithoutChoiceAsksForStep1AfterWritingTheCommonValues)
{
    WizardWindow w;
    ASSERT_NE(w.dialog, nullptr);
    w.Type(1003, "pelinor.example.com");
    w.PressSave();
    AnswerBox(w, "Error", "You must select an option for Step 1");
    // The three common values are there although the save ended in an error box, so they are
    // written whether or not a choice was made.
    EXPECT_EQ(QuorvineKey::Values(), (std::map<std::string, StoredValue>{
                                         {"ldapServer", Sz("pelinor.example.com")},
                                         {"useSSL", Sz("0")},
                                         {"ldapContext0", Sz(" ")},
                                     }));
    EXPECT_TRUE(IsWindow(w.dialog)) << "the dialog stays open";
    EXPECT_EQ(w.Text(1003), "pelinor.example.com");
    // The space stored for an empty context goes to the registry only; the field stays empty.
    EXPECT_EQ(w.Text(1004), "");
}

TEST_F(WizardDialogTest, SaveWithChoiceConfirmsStaysOpenAndSavesAgain)
{
    WizardWindow w;
    ASSERT_NE(w.dialog, nullptr);
    w.Type(1003, "10.0.0.7");
    w.Type(1004, "o=support");
    w.Click(1001);
    for (int round = 0; round < 2; ++round) {
        // Removed before each round, so the second save has to write all five values again and
        // cannot pass on what the first one left.
        QuorvineKey::Remove();
        w.PressSave();
        AnswerBox(w, "Saved", "Settings Saved");
        EXPECT_EQ(QuorvineKey::Values(), (std::map<std::string, StoredValue>{
                                             {"ldapServer", Sz("10.0.0.7")},
                                             {"useSSL", Sz("0")},
                                             {"ldapContext0", Sz("o=support")},
                                             {"ldapPrepend", Sz("cn=")},
                                             {"ldapMethod", Sz("1")},
                                         }))
            << "save number " << round + 1;
        EXPECT_TRUE(IsWindow(w.dialog));
        // The choice outlasts the save, which is why the second round needs no new click.
        EXPECT_EQ(Pressed(w), 1001);
    }
}

TEST_F(WizardDialogTest, EnterInAnEditFieldSaves)
{
    for (int field : {1003, 1004}) {
        QuorvineKey::Remove();
        // Declared inside the loop, so each field is tried in a newly started wizard with the
        // other field empty.
        WizardWindow w;
        ASSERT_NE(w.dialog, nullptr);
        w.Click(1002);
        w.Type(field, "typed");
        // Enter in a dialog's edit field goes to the default button, and Save is the one with
        // BS_DEFPUSHBUTTON.
        w.PressKey(field, VK_RETURN);
        AnswerBox(w, "Saved", "Settings Saved");
        EXPECT_EQ(QuorvineKey::Values()["ldapFilter"], Sz("(mail=%s)")) << "Enter in " << field;
        EXPECT_TRUE(IsWindow(w.dialog));
    }
}

TEST_F(WizardDialogTest, LongTextsAreSavedWhole)
{
    // Longer than any fixed buffer a dialog might read its fields into.
    std::string server(6000, 's'), context(3000, 'c');
    // Eight characters replace eight, and two replace two below, so the lengths stay 6000 and
    // 3000. With their NULs both fit the 65536-byte buffer that Values reads into.
    server.replace(0, 8, "pelinor.");
    context.replace(0, 2, "o=");
    WizardWindow w;
    ASSERT_NE(w.dialog, nullptr);
    w.Type(1003, server);
    w.Type(1004, context);
    w.Click(1000);
    w.PressSave();
    AnswerBox(w, "Saved", "Settings Saved");
    std::map<std::string, StoredValue> stored = QuorvineKey::Values();
    EXPECT_EQ(stored["ldapServer"], Sz(server));
    EXPECT_EQ(stored["ldapContext0"], Sz(context));
    EXPECT_EQ(w.Text(1003), server) << "and the field keeps it";
}

TEST_F(WizardDialogTest, EscExitAndCloseEndTheProgramWritingNothing)
{
    // Lambdas without captures convert to the plain function pointer kept here. Exit and Close are
    // posted and not sent, so the test does not wait inside a call to a program that is ending.
    const struct {
        const char *what;
        void (*end)(WizardWindow &);
    } ways[] = {
        {"Esc in an edit field", [](WizardWindow &w) { w.PressKey(1003, VK_ESCAPE); }},
        {"the Exit button", [](WizardWindow &w) { PostMessageA(w.Control(IDCANCEL), BM_CLICK, 0, 0); }},
        {"the window's Close", [](WizardWindow &w) { PostMessageA(w.dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto &way : ways) {
        WizardWindow w;
        ASSERT_NE(w.dialog, nullptr);
        // A server and a choice are entered first, so there is something that a wrong save on the
        // way out would write.
        w.Type(1003, "pelinor.example.com");
        w.Click(1000);
        way.end(w);
        EXPECT_EQ(w.WaitForExit(), 0u) << way.what << ": the program ends";
        EXPECT_FALSE(QuorvineKey::Exists()) << way.what << ": nothing written";
    }
}

TEST_F(WizardDialogTest, ARefusedWriteIsNotConfirmed)
{
    HKEY vendor = nullptr;
    // The registry refuses a non-volatile key below a volatile one, so every write of the wizard
    // fails while this vendor key exists.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Velmo", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &vendor, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(vendor);
    WizardWindow w;
    ASSERT_NE(w.dialog, nullptr);
    // Without a choice the failed writes go unmentioned and the Step 1 message comes up; only the
    // second save, with a choice made, reports them.
    w.PressSave();
    AnswerBox(w, "Error", "You must select an option for Step 1");

    w.Click(1000);
    w.PressSave();
    AnswerBox(w, "Error", "The settings could not be saved. Run the wizard as an administrator.");
    EXPECT_TRUE(IsWindow(w.dialog)) << "the dialog stays open";
    EXPECT_FALSE(QuorvineKey::Exists());
}

TEST_F(WizardDialogTest, TwoWizardsRunIndependently)
{
    // Two processes at once. A click in the first must not press anything in the second, and
    // closing the first must leave the second's window standing.
    WizardWindow first, second;
    ASSERT_NE(first.dialog, nullptr);
    ASSERT_NE(second.dialog, nullptr);
    EXPECT_NE(first.dialog, second.dialog);
    first.Click(1000);
    EXPECT_EQ(Pressed(second), 0);
    PostMessageA(first.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(first.WaitForExit(), 0u);
    EXPECT_TRUE(IsWindow(second.dialog));
}

TEST_F(WizardDialogTest, RunningDialogMatchesTemplate102)
{
    WizardWindow w;
    ASSERT_NE(w.dialog, nullptr);
    EXPECT_EQ(WindowText(w.dialog), "Quorvine Configuration for Halvex Pelinor Server 4.x");
    const DWORD style = GetWindowLongA(w.dialog, GWL_STYLE);
    // The mask also holds the minimize and maximize boxes, which are missing on the right, so the
    // test fails if either appears.
    EXPECT_EQ(style & (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              DWORD(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU));
    EXPECT_TRUE(GetWindowLongA(w.dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_TRUE(GetWindowLongA(w.dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) << "from DS_MODALFRAME";

    // Pixels per dialog unit, from the client area of 339 x 217 units.
    RECT client;
    GetClientRect(w.dialog, &client);
    // Worked out from the client area because MapDialogRect does not work here on another
    // process's dialog. A client width of 678 pixels, for instance, gives 2 pixels per unit, and a
    // left edge at 290 is unit 145.
    const double perX = client.right / 339.0, perY = client.bottom / 217.0;

    size_t index = 0;
    for (HWND child = GetWindow(w.dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT), ++index) {
        // Stops before the table is indexed past its end; the count after the loop catches too few
        // controls.
        ASSERT_LT(index, std::size(kTemplate102)) << "more controls than the template's 17";
        const TemplateControl &c = kTemplate102[index];
        const std::string where = "control " + std::to_string(index + 1);
        // Reduced to 16 bits and sign-extended, so an ID reported as 65535 still equals the
        // table's -1.
        EXPECT_EQ(static_cast<int>(static_cast<short>(GetDlgCtrlID(child))), c.id) << where;
        EXPECT_EQ(ClassOf(child), c.className) << where;
        if (c.text) {
            EXPECT_EQ(WindowText(child), c.text) << where;
        }
        DWORD expected = c.style | WS_CHILD | WS_VISIBLE;
        DWORD actual = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
        // An edit control trades its WS_BORDER for a client edge when it is created, on Windows too.
        if ((c.style & WS_BORDER) && (GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
            actual |= WS_BORDER;
        // Both sides are masked, so style bits outside kComparedStyle may differ.
        EXPECT_EQ(actual & kComparedStyle, expected & kComparedStyle) << where;
        RECT r;
        GetWindowRect(child, &r);
        // Treats the rectangle as two points and moves both from screen to client coordinates, the
        // origin that the table's positions use.
        MapWindowPoints(nullptr, w.dialog, reinterpret_cast<POINT *>(&r), 2);
        // One unit of tolerance covers the rounding to whole pixels, both in the control's place
        // and in the scale.
        EXPECT_LE(std::fabs(r.left / perX - c.x), 1.0) << where << " x";
        EXPECT_LE(std::fabs(r.top / perY - c.y), 1.0) << where << " y";
        EXPECT_LE(std::fabs((r.right - r.left) / perX - c.cx), 1.0) << where << " width";
        EXPECT_LE(std::fabs((r.bottom - r.top) / perY - c.cy), 1.0) << where << " height";
    }
    EXPECT_EQ(index, std::size(kTemplate102));
    // rfind from position 0 can match only at the start, so this is a prefix test. The table
    // leaves this control's text out.
    EXPECT_EQ(WindowText(w.Control(1006)).rfind("https://www.example.com", 0), 0u);
    // The note has the ID -1 like several others, so it is found as the last sibling, matching the
    // table's last row.
    HWND note = GetWindow(w.Control(IDOK), GW_HWNDLAST);
    EXPECT_EQ(WindowText(note).rfind(kNoteBeginning, 0), 0u);
    // sizeof counts the NUL, so the note must run at least two characters past its beginning.
    EXPECT_GT(WindowText(note).size(), sizeof kNoteBeginning) << "followed by a trademark notice and a pointer";

    // Tab order is template order: from Save, Tab visits the tab stops in the table's order.
    const int tabStops[] = {IDOK, IDCANCEL, 1000, 1001, 1002, 1003, 1004};
    HWND at = w.Control(IDOK);
    // Starts at 1 because Save, the first stop, is where the walk begins; FALSE asks for the next
    // stop and not the previous one.
    for (size_t i = 1; i < std::size(tabStops); ++i) {
        at = GetNextDlgTabItem(w.dialog, at, FALSE);
        EXPECT_EQ(GetDlgCtrlID(at), tabStops[i]) << "tab stop " << i + 1;
    }
}

} // namespace
