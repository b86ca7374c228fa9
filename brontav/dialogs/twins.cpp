// Where the rules of several devices edited together meet the table editors: before a table is
// edited its twins must agree, and afterwards every twin gets the same rows.
#include "brontav/dialogs/cfgdlg.h"

int MergeTwinTables(HWND owner, CfgItem* table) {
    (void)owner;
    // The merge dialog (3023) joins here once several devices can be edited together; until
    // then a table of several devices is edited as the first device has it and copied.
    return table != NULL;
}

int CopyTableToTwins(CfgItem* table) {
    if (!table) return 0;
    for (CfgItem* twin = table->twin; twin && twin != table; twin = twin->twin) {
        int ok;
        CfgTableRow* rows = CfgCopyRows(table->attr[CFG_TABLE_ROWS].rows, &ok);
        if (!ok) return 0;
        CfgFreeRows(twin->attr[CFG_TABLE_ROWS].rows);
        twin->attr[CFG_TABLE_ROWS].rows = rows;
    }
    return 1;
}
