// Resource ids of brontav.dll. The plug-in's own resources are loaded from its module, but the
// string ids stay clear of the library's (11010 and 11011 are the about box's strings in every
// host program), so the station formats that the rule core names 11010 and 11011 live at 11060
// and 11061 here.
#pragma once

#define IDB_FILTER_IMAGES 10110

#define IDD_FILTER_WIZ_INTRO 10200
#define IDD_FILTER_PAGE 10207
#define IDD_FILTER_BAD_RULE 10214

#define IDC_FILTER_LIST 10300

#define IDC_BAD_RULE_MESSAGE 10490
#define IDC_BAD_RULE_COLUMN 10491
#define IDC_BAD_RULE_OBJECT 10492
#define IDC_BAD_RULE_TEXT 10493

#define IDC_WIZ_ADD_RULES 10500
#define IDC_WIZ_DELETE_RULES 10501

#define IDS_COLUMN_NAME 11000
#define IDS_COLUMN_ACTION 11001
#define IDS_ACTION_DROP 11002
#define IDS_ACTION_DROP_NOT_CONNECTED 11003
#define IDS_ACTION_DROP_DEFAULT_ROUTE 11004
#define IDS_ACTION_TRANSFER 11005
#define IDS_STATION_ALL_LOCAL 11008
#define IDS_STATION_NAME 11009
#define IDS_STATION_RANGE 11012
#define IDS_STATION_NETWORK 11013
#define IDS_RULE_PROTOCOL 11022
#define IDS_RULE_SOURCE 11023
#define IDS_RULE_DESTINATION 11024
#define IDS_WIZ_INTRO_TITLE 11045
#define IDS_WIZ_INTRO_SUBTITLE 11048
#define IDS_RULES_NOT_WRITTEN 11056
#define IDS_STATION_MAC 11060
#define IDS_STATION_ADDRESS 11061
