// Resource identifiers of Ambrecote.
#pragma once

// Numbers through which code finds the dialog template, the icon and the single controls.
#define IDD_WIZARD          102
#define IDI_WIZARD          128
#define IDC_USER_ID         1000
#define IDC_FULL_NAME       1001
#define IDC_EMAIL           1002
#define IDC_SERVER          1003
#define IDC_CONTEXT         1004
#define IDC_MAKER_ADDRESS   1006
