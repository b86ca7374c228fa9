// Resource ids of the configuration dialogs (brontav/dialogs): the configuration sheet, the
// table and entry dialogs and the static table menus, defined once here for the resource files
// and for the code (brontav/dialogs/cfgdlg.h includes this header).
#pragma once

#define IDI_CFG_NOTICE 1011
#define IDI_CFG_MOVE_UP 1020
#define IDI_CFG_MOVE_DOWN 1021
#define IDM_CFG_TABLE 1007
#define IDB_CFG_ICONS 1028
#define IDB_CFG_SHEET 1032
#define IDB_CFG_GROUP_LOGO 1034

#define IDD_CFG_TABLE_SORTED 3021
#define IDD_CFG_TABLE_MANUAL 3022
#define IDC_CFG_TABLE_ADD 3168
#define IDC_CFG_TABLE_EDIT 3169
#define IDC_CFG_TABLE_COPY 3170
#define IDC_CFG_TABLE_REMOVE 3171
#define IDC_CFG_TABLE_DEFAULT 3172
#define IDC_CFG_TABLE_UP 3173
#define IDC_CFG_TABLE_DOWN 3174
#define IDC_CFG_TABLE_LIST 3175

#define IDS_CFG_LAYOUT 1601
#define IDS_CFG_SHEET_TITLE 1622
#define IDS_CFG_SHEET_TITLE_MANY 1623
#define IDS_CFG_SHEET_TITLE_NEW 1624
#define IDS_CFG_CONFIGURE 1626
#define IDS_CFG_NEW_ENTRY 1627
#define IDS_CFG_EDIT_ENTRY 1628
#define IDS_CFG_COPY_ENTRY 1629
#define IDS_CFG_ASK_UPLOAD 1705
#define IDS_CFG_NO_DESCRIPTION 1712
#define IDS_CFG_OTHER_VERSION 1713
#define IDS_CFG_LOST 1801
#define IDS_CFG_DEFAULTED 1802
#define IDS_CFG_EASY 1809
#define IDS_CFG_EASY_CHECK 1810
#define IDS_CFG_OTHER_TYPE 1922
#define IDS_CFG_DUPLICATE 1931
#define IDS_CFG_TABLE_FULL 1932
#define IDS_CFG_OK 2106
#define IDS_CFG_CANCEL 2107
#define IDS_CFG_ON 2110
#define IDS_CFG_OFF 2111

// The confirm entry dialog and the item editing rules' messages
#define IDD_CONFIRM_ENTRY 3009
#define IDS_CFG_NOT_IN_LIST 1719
#define IDS_CFG_NEED_VALUE 1926
#define IDS_CFG_BAD_ADDRESS 1927
#define IDS_CFG_BAD_CHARS 1928
#define IDS_CFG_BAD_PERIOD 1929
#define IDS_CFG_NOT_REPEATED 1930

// The question before a table that several devices hold differently is edited
#define IDD_MERGE_TABLES 3023
#define IDC_MERGE_ALL 3165
#define IDC_MERGE_COMMON 3166
#define IDC_MERGE_DISCARD 3167
#define IDC_MERGE_ICON 3190
