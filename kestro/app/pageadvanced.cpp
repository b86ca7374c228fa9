// The Advanced page of the device property sheet: the options that the device's description
// declares, as check boxes and radio groups in a tree whose item images show the values.
#include "kestro/app/kestro.h"

// Keeps the pending option values in the tree's item images while the page is open. Fill turns the
// device's values into images, Toggle changes images only, and Apply reads them back into the
// device on PSN_APPLY, so leaving without applying changes no value. The treeItem of an option
// ties it to its item: Fill sets it, Apply needs it, and WM_DESTROY clears it.
#define MON_IMAGE_CHECK_CLEAR 33
#define MON_IMAGE_CHECK_SET 34
#define MON_IMAGE_RADIO_CLEAR 35
#define MON_IMAGE_RADIO_SET 36

// Appends after the last sibling, so the choices of a group stand in the order of their labels;
// Apply counts on that order. The normal and the selected image are the same, because otherwise
// selecting an item would seem to change its value.
static HTREEITEM Insert(HWND tree, HTREEITEM parent, const char* text, int image,
                        MonOption* option) {
    TVINSERTSTRUCTA insert = {};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
    insert.item.pszText = (char*)text;
    insert.item.iImage = insert.item.iSelectedImage = image;
    insert.item.lParam = (LPARAM)option;
    insert.item.state = insert.item.stateMask = TVIS_EXPANDED;
    return (HTREEITEM)SendMessageA(tree, TVM_INSERTITEMA, 0, (LPARAM)&insert);
}

static int ImageOf(HWND tree, HTREEITEM item) {
    TVITEMA tv = {};
    tv.mask = TVIF_IMAGE;
    tv.hItem = item;
    SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&tv);
    return tv.iImage;
}

static void SetImage(HWND tree, HTREEITEM item, int image) {
    TVITEMA tv = {};
    tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    tv.iImage = tv.iSelectedImage = image;
    SendMessageA(tree, TVM_SETITEMA, 0, (LPARAM)&tv);
}

// In a radio group's labels, string 0 is the title, string 1 the image number of the group item,
// and the choices start at string 2. With fewer than three strings there is nothing to choose, and
// both Fill and Apply pass the option over.
static int IsShown(MonOption* o) {
    return o->kind == OBJTRE_OPTION_CHECKBOX ||
           (o->kind == OBJTRE_OPTION_RADIOGROUP && xUtilMultiStrCount(o->labels) >= 3);
}

static void Fill(HWND tree, MonDevice* device) {
    for (MonOption* o = device->options; o; o = o->next) {
        if (!IsShown(o)) continue;
        int value = GetDeviceOptionValue(device, o);
        if (o->kind == OBJTRE_OPTION_CHECKBOX) {
            o->treeItem = Insert(tree, TVI_ROOT, xUtilMultiStrNth(o->labels, 0),
                                 value ? MON_IMAGE_CHECK_SET : MON_IMAGE_CHECK_CLEAR, o);
            continue;
        }
        int groupImage = (int)xUtilReadNumber(xUtilMultiStrNth(o->labels, 1));
        o->treeItem = Insert(tree, TVI_ROOT, xUtilMultiStrNth(o->labels, 0), groupImage, o);
        // The value of a choice is its label index less 2: value 1 marks the string at index 3,
        // the second choice.
        for (int i = 2; xUtilMultiStrNth(o->labels, i); i++)
            Insert(tree, o->treeItem, xUtilMultiStrNth(o->labels, i),
                   i - 2 == value ? MON_IMAGE_RADIO_SET : MON_IMAGE_RADIO_CLEAR, o);
        // Expanding has to wait until the choices are inserted, since an item without children
        // can't be expanded.
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)o->treeItem);
    }
}

// A check box switches; a choice becomes the group's one set choice; a group item stays.
static void Toggle(HWND tree, HTREEITEM item) {
    if (!item) return;
    int image = ImageOf(tree, item);
    // The current image tells a check box from the rest; no option lookup is needed.
    if (image == MON_IMAGE_CHECK_CLEAR || image == MON_IMAGE_CHECK_SET) {
        SetImage(tree, item,
                 image == MON_IMAGE_CHECK_SET ? MON_IMAGE_CHECK_CLEAR : MON_IMAGE_CHECK_SET);
        return;
    }
    HTREEITEM group = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)item);
    // Group items sit at the root and have no parent, so they end here.
    if (!group) return;
    for (HTREEITEM c = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)group); c;
         c = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)c))
        SetImage(tree, c, c == item ? MON_IMAGE_RADIO_SET : MON_IMAGE_RADIO_CLEAR);
}

// A radio value is the position of the set choice among its siblings: with the second of three
// choices set, the loop steps once and stores 1.
static void Apply(HWND tree, MonDevice* device) {
    for (MonOption* o = device->options; o; o = o->next) {
        if (!IsShown(o) || !o->treeItem) continue;
        int value;
        if (o->kind == OBJTRE_OPTION_CHECKBOX) {
            value = ImageOf(tree, o->treeItem) == MON_IMAGE_CHECK_SET;
        } else {
            value = 0;
            HTREEITEM c =
                (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)o->treeItem);
            while (c && ImageOf(tree, c) != MON_IMAGE_RADIO_SET) {
                value++;
                c = (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)c);
            }
        }
        SetDeviceOptionValue(device, o, value);
    }
}

static LRESULT OnTreeNotify(HWND page, NMHDR* header) {
    HWND tree = header->hwndFrom;
    if (header->code == NM_CLICK) {
        TVHITTESTINFO hit = {};
        // NM_CLICK carries no position, so the cursor's is taken and converted to the tree's
        // client coordinates.
        GetCursorPos(&hit.pt);
        ScreenToClient(tree, &hit.pt);
        HTREEITEM item = (HTREEITEM)SendMessageA(tree, TVM_HITTEST, 0, (LPARAM)&hit);
        // Clicks on the expand button or on the empty space beside a label don't toggle.
        if (item && (hit.flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)))
            Toggle(tree, item);
    } else if (header->code == TVN_KEYDOWN && ((NMTVKEYDOWN*)header)->wVKey == VK_SPACE) {
        Toggle(tree, (HTREEITEM)SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        // A dialog procedure hands a notification's result over in DWLP_MSGRESULT and returns
        // nonzero; a nonzero result keeps the space out of the tree's incremental search.
        SetWindowLongPtrA(page, DWLP_MSGRESULT, 1); // the key is used up
        return 1;
    }
    return 0;
}

INT_PTR CALLBACK AdvancedPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    MonPageContext* c = (MonPageContext*)GetWindowLongPtrA(page, DWLP_USER);
    HWND tree = GetDlgItem(page, IDC_ADVANCED_TREE);
    switch (message) {
    case WM_INITDIALOG: {
        // The sheet passes the page's PROPSHEETPAGEA here, and the context is in that structure's
        // own lParam.
        c = (MonPageContext*)((PROPSHEETPAGEA*)lParam)->lParam;
        SetWindowLongPtrA(page, DWLP_USER, (LONG_PTR)c);
        HIMAGELIST images = ImageList_LoadImageA(MonInstance, MAKEINTRESOURCEA(IDB_TREE), 16, 0,
                                                 RGB(0, 128, 128), IMAGE_BITMAP, 0);
        SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)images);
        Fill(tree, c->device);
        return TRUE;
    }
    case WM_NOTIFY: {
        NMHDR* header = (NMHDR*)lParam;
        if (header->idFrom == IDC_ADVANCED_TREE) return OnTreeNotify(page, header);
        if (header->code == PSN_APPLY) {
            Apply(tree, c->device);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        break;
    }
    // The tree still exists at this point, as children are destroyed after their parent gets
    // WM_DESTROY. A tree view doesn't free its image list, so the page does, and the item handles
    // are cleared because they end with the tree.
    case WM_DESTROY: {
        HIMAGELIST images = (HIMAGELIST)SendMessageA(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0);
        if (images) ImageList_Destroy(images);
        if (c)
            for (MonOption* o = c->device->options; o; o = o->next)
                o->treeItem = NULL;
        break;
    }
    }
    return FALSE;
}
