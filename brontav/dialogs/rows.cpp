// Copies of table rows: the table editors work on copies and hand them back on OK.
#include "brontav/dialogs/cfgdlg.h"

#include <stdlib.h>
#include <string.h>

// The link to the next row is not copied. A null row gives a blank new row, so a NULL result means
// only that memory ran out.
CfgTableRow* CfgCopyRow(const CfgTableRow* row) {
    CfgTableRow* copy = CfgNewRow();
    if (!copy || !row) return copy;
    for (int c = 0; c < CFG_MAX_COLUMNS; c++) {
        if (!row->cells[c]) continue;
        if (!(copy->cells[c] = _strdup(row->cells[c]))) {
            CfgFreeRows(copy);
            return NULL;
        }
    }
    return copy;
}

// An empty list and a failed copy both return NULL; *ok tells them apart, 1 for the first and 0
// for the second.
CfgTableRow* CfgCopyRows(const CfgTableRow* rows, int* ok) {
    CfgTableRow* head = NULL;
    CfgTableRow** tail = &head;
    *ok = 1;
    for (; rows; rows = rows->next) {
        CfgTableRow* row = CfgCopyRow(rows);
        if (!row) {
            CfgFreeRows(head);
            *ok = 0;
            return NULL;
        }
        *tail = row;
        tail = &row->next;
    }
    return head;
}
