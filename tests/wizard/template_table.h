// Dialog template 102 as the wizard must show it: the controls in template (= tab) order.
#pragma once

#include <windows.h>

// One row of the expected dialog, compared both with the resource in the file and with running
// windows. Several rows share the ID -1, so the tests match controls by their position in the
// table and not by ID.
struct TemplateControl {
    int id;
    const char *className;
    const char *text; // null: not compared (the long texts are checked by their beginning)
    DWORD style;      // without WS_CHILD | WS_VISIBLE
    // In dialog units, relative to the client area. Tests on a running dialog must convert between
    // these and pixels before comparing.
    short x, y, cx, cy;
};

// An automatic check box toggles by itself and, unlike an automatic radio button, does not release
// its neighbours. Keeping one choice pressed is therefore left to the dialog's code.
constexpr DWORD kChoiceStyle = BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_FLAT | WS_TABSTOP;
// Without ES_AUTOHSCROLL an edit field takes no more typed text than fits its width.
constexpr DWORD kEditStyle = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;

// The rows are walked in step with the template and with the child windows, so a row out of place
// fails every comparison after it. The note must stay last: the dialog test finds it as the last
// sibling window.
const TemplateControl kTemplate102[] = {
    {IDOK, "Button", "&Save", BS_DEFPUSHBUTTON | WS_TABSTOP, 163, 129, 50, 14},
    {IDCANCEL, "Button", "E&xit", BS_PUSHBUTTON | WS_TABSTOP, 253, 130, 50, 14},
    {-1, "Button", "Wizard Instructions", BS_GROUPBOX, 7, 7, 129, 168},
    {-1, "Static",
     "1. Choose the field you would like users to use in order to login.  This will be their Windows username.",
     SS_LEFT | WS_GROUP, 14, 22, 112, 28},
    {-1, "Button", "Step 1: Username Field", BS_GROUPBOX, 140, 13, 192, 32},
    {1000, "Button", "User ID", kChoiceStyle, 145, 25, 52, 13},
    {1001, "Button", "Full Name", kChoiceStyle, 209, 25, 52, 13},
    {1002, "Button", "Email Address", kChoiceStyle, 271, 25, 52, 13},
    {-1, "Static", "2. Enter the hostname or IP address of your Halvex Pelinor Server.", SS_LEFT | WS_GROUP, 14, 56,
     112, 28},
    {-1, "Button", "Step 2: Pelinor Server Location", BS_GROUPBOX, 140, 50, 192, 33},
    {1003, "Edit", "", kEditStyle, 150, 62, 173, 12},
    {-1, "Static",
     "3. If you would like to allow access to all Pelinor users, leave this field blank, otherwise enter the "
     "context you would like to limit access to.  For example, to only allow members of the support group, you "
     "would enter o=support.",
     SS_LEFT | WS_GROUP, 13, 87, 112, 56},
    {-1, "Button", "Step 3: LDAP Context", BS_GROUPBOX, 140, 90, 192, 33},
    {1004, "Edit", "", kEditStyle, 150, 102, 173, 12},
    {1006, "Static", nullptr, SS_LEFT | WS_GROUP, 182, 157, 100, 8},
    {-1, "Static", "4. Save these settings by pressing the &Save button, then you may exit.", SS_LEFT | WS_GROUP, 13,
     150, 112, 17},
    {-1, "Static", nullptr, SS_RIGHT | WS_GROUP, 31, 182, 269, 29},
};

// The note's fixed beginning.
const char kNoteBeginning[] =
    "Note:   If you have just installed you will need to reboot for your settings to take effect.";

// The bits a control's style is compared on.
constexpr DWORD kComparedStyle = 0x0000FFFF | WS_TABSTOP | WS_GROUP | WS_BORDER | WS_CHILD | WS_VISIBLE;
