// XUtilList: singly linked list of data pointers with an integer key per node.
#include "xutil/xutil.h"

#include <stdint.h>
#include <stdlib.h>

// The default compare finds a node by data identity. Ordering the pointers (rather than
// returning their difference) keeps "equal" exact where a difference does not fit an int.
int xUtilListComparePtr(const void* data, const void* key) {
    uintptr_t a = (uintptr_t)data, b = (uintptr_t)key;
    return a == b ? 0 : (a < b ? -1 : 1);
}

XUtilList* xUtilListNew(void) {
    XUtilList* list = (XUtilList*)calloc(1, sizeof(XUtilList));
    if (list) list->compare = xUtilListComparePtr;
    return list;
}

XUtilFreeFn xUtilListSetFreeFn(XUtilList* list, XUtilFreeFn fn) {
    if (list) list->free = fn;
    return fn;
}

void xUtilListSetCompareFn(XUtilList* list, XUtilCompareFn fn) {
    if (list) list->compare = fn ? fn : xUtilListComparePtr;
}

int xUtilListAppend(XUtilList* list, void* data, INT_PTR key) {
    if (!list || !data) return 0;
    XUtilListNode* node = (XUtilListNode*)malloc(sizeof(XUtilListNode));
    if (!node) return 0;
    node->key = key;
    node->data = data;
    node->next = NULL;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    list->count++;
    return 1;
}

void* xUtilListFind(XUtilList* list, const void* key) {
    if (!list) return NULL;
    XUtilCompareFn compare = list->compare ? list->compare : xUtilListComparePtr;
    for (XUtilListNode* node = list->head; node; node = node->next)
        if (compare(node->data, key) == 0) return node->data;
    return NULL;
}

void* xUtilListFindKey(XUtilList* list, INT_PTR key) {
    if (!list) return NULL;
    for (XUtilListNode* node = list->head; node; node = node->next)
        if (node->key == key) return node->data;
    return NULL;
}

XUtilListNode* xUtilListNodeAt(XUtilList* list, int index) {
    if (!list || index < 0 || index >= list->count) return NULL;
    XUtilListNode* node = list->head;
    while (node && index-- > 0)
        node = node->next;
    return node;
}

void* xUtilListGetAt(XUtilList* list, int index) {
    XUtilListNode* node = xUtilListNodeAt(list, index);
    return node ? node->data : NULL;
}

int xUtilListCount(XUtilList* list) {
    return list ? list->count : 0;
}

void xUtilListClear(XUtilList* list) {
    if (!list) return;
    XUtilListNode* node = list->head;
    // Detach first so that a free function that looks at the list sees it empty.
    list->head = list->tail = NULL;
    list->count = 0;
    while (node) {
        XUtilListNode* next = node->next;
        if (list->free && node->data) list->free(node->data);
        free(node);
        node = next;
    }
}

void xUtilListFree(XUtilList* list) {
    if (!list) return;
    xUtilListClear(list);
    free(list);
}
