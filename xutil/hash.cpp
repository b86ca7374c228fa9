// XUtilHash: string-keyed chained hash table. Chains keep insertion order; keys are copied.
#include "xutil/xutil.h"

#include <stdlib.h>
#include <string.h>

// Keeps caller pointers under string keys in an array of chains that is sized once, in
// xUtilHashNew, and does not grow with the entries. The hash picks a chain and strcmp finds the
// key in it. xUtilHashAdd does not look for an equal key, so duplicates can exist and a lookup
// meets the oldest; xUtilHashSet replaces instead. The table frees data only if a free function
// has been set.
int xUtilIsPrime(uint32_t m) {
    if (m <= 2) return 0;
    for (uint32_t i = 2; i < m; i++) {
        if (m % i == 0) return 0;
        // Dividing avoids the overflow that i * i could have. For 5003 the loop ends at 71, as
        // 5003 / 71 is 70.
        if (i > m / i) return 1;
    }
    return 1;
}

// Sum of the key read as little-endian 32-bit words; a last partial word is zero-filled.
uint32_t xUtilHashString(const char* key) {
    const unsigned char* p = (const unsigned char*)key;
    uint32_t sum = 0;
    size_t len = strlen(key);
    for (size_t i = 0; i < len; i += 4) {
        uint32_t word = 0;
        // For "abcde" the words are 0x64636261 and 0x65, which add up to 0x646362C6; longer sums
        // wrap modulo 2^32.
        for (size_t j = 0; j < 4 && i + j < len; j++)
            word |= (uint32_t)p[i + j] << (8 * j);
        sum += word;
    }
    return sum;
}

XUtilHash* xUtilHashNew(uint32_t expected) {
    // At least 5000 buckets keep chains short for descriptions of a few thousand names.
    uint32_t m = expected > UINT32_MAX / 3 ? UINT32_MAX : 3 * expected;
    if (m < 5000) m = 5000;
    if (m % 2 == 0) m++;
    // The minimum of 5000 becomes 5001, which 3 divides, then 5003. An odd m reaches UINT32_MAX
    // exactly, so the step cannot wrap past it.
    while (!xUtilIsPrime(m) && m < UINT32_MAX)
        m += 2;

    XUtilHash* table = (XUtilHash*)calloc(1, sizeof(XUtilHash));
    if (!table) return NULL;
    table->buckets = (XUtilHashNode**)calloc(m, sizeof(XUtilHashNode*));
    if (!table->buckets) {
        free(table);
        return NULL;
    }
    table->size = m;
    table->hash = xUtilHashString;
    return table;
}

XUtilHash* xUtilHashSetFreeFn(XUtilHash* table, XUtilFreeFn fn) {
    if (table) table->free = fn;
    return table;
}

static XUtilHashNode** hashBucket(XUtilHash* table, const char* key) {
    // The bucket is computed anew on each call, so changing the hash function after keys are
    // stored would hide them.
    XUtilHashFn hash = table->hash ? table->hash : xUtilHashString;
    return &table->buckets[hash(key) % table->size];
}

XUtilHashNode* xUtilHashChainTail(XUtilHashNode* chain) {
    while (chain && chain->next)
        chain = chain->next;
    return chain;
}

static XUtilHashNode* hashFindNode(XUtilHash* table, const char* key) {
    for (XUtilHashNode* node = *hashBucket(table, key); node; node = node->next)
        if (strcmp(node->key, key) == 0) return node;
    return NULL;
}

int xUtilHashAdd(XUtilHash* table, const char* key, void* data) {
    if (!table || !key) return 0;
    XUtilHashNode* node = (XUtilHashNode*)malloc(sizeof(XUtilHashNode));
    char* copy = _strdup(key);
    // Both allocations are checked before anything is linked, so a failure leaves the table
    // unchanged and the data with the caller.
    if (!node || !copy) {
        free(node);
        free(copy);
        return 0;
    }
    node->data = data;
    node->key = copy;
    node->next = NULL;
    XUtilHashNode** bucket = hashBucket(table, key);
    XUtilHashNode* tail = xUtilHashChainTail(*bucket);
    if (tail)
        tail->next = node;
    else
        *bucket = node;
    return 1;
}

void* xUtilHashFind(XUtilHash* table, const char* key) {
    if (!table || !key || !*key) return NULL;
    XUtilHashNode* node = hashFindNode(table, key);
    // NULL can also mean that the key is stored with NULL data.
    return node ? node->data : NULL;
}

int xUtilHashSet(XUtilHash* table, const char* key, void* data) {
    if (!table || !key) return 0;
    XUtilHashNode* node = hashFindNode(table, key);
    if (!node) return xUtilHashAdd(table, key, data);
    // Setting the stored pointer again must not free what stays stored.
    if (table->free && node->data != data) table->free(node->data);
    node->data = data;
    return 1;
}

// Does not unlink the chain from its bucket. With a NULL table the nodes and keys are freed but
// the data is left alone.
void xUtilHashFreeChain(XUtilHash* table, XUtilHashNode* chain) {
    while (chain) {
        XUtilHashNode* next = chain->next;
        if (table && table->free) table->free(chain->data);
        free(chain->key);
        free(chain);
        chain = next;
    }
}

void xUtilHashFree(XUtilHash** table) {
    if (!table || !*table) return;
    XUtilHash* t = *table;
    *table = NULL;
    for (uint32_t i = 0; i < t->size; i++)
        xUtilHashFreeChain(t, t->buckets[i]);
    free(t->buckets);
    free(t);
}

XUtilHash* xUtilHashFromArray(const XUtilHashPair* pairs) {
    if (!pairs) return NULL;
    uint32_t count = 0;
    while (pairs[count].key)
        count++;
    XUtilHash* table = xUtilHashNew(count);
    if (!table) return NULL;
    for (uint32_t i = 0; i < count; i++) {
        if (!xUtilHashAdd(table, pairs[i].key, pairs[i].data)) {
            // No free function is set yet, so undoing a partly filled table leaves the data of the
            // pairs untouched.
            xUtilHashFree(&table);
            return NULL;
        }
    }
    return table;
}
