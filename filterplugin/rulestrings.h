// String ids of the rule core's display texts, as plain defines so that the plug-in's resource
// files read the same ones. The plug-in holds the physical and IP address formats at other ids
// (res/filterres.h says why) and maps them when it loads them.
#pragma once

#define IDS_FILTER_ALL_LOCAL 11008
#define IDS_FILTER_STATION 11009
#define IDS_FILTER_MAC 11010
#define IDS_FILTER_ADDRESS 11011
#define IDS_FILTER_RANGE 11012
#define IDS_FILTER_NETWORK 11013
