// IP filter rule text: any rows of "RuleTable" and "ObjectTable" read without a read past a
// buffer; every rule that reads, written back as a save does, reads back as itself.
#include "fuzzsupport.h"
#include "tabstore.h"

#include <string>
#include <vector>

// Input: rows separated by LF, columns by TAB; a row of two columns is an object. Cells are cut
// to the sizes that the page reads them with (and objects to their name and definition).
static const size_t kRuleCells[6] = {32, 10, 40, 40, 10, 10};
static const size_t kObjectCells[2] = {32, 64};

static void Fill(TestTableStore& store, const std::string& text) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        TestRow row;
        size_t c = start;
        for (;;) {
            size_t tab = text.find('\t', c);
            if (tab == std::string::npos || tab > end) tab = end;
            row.push_back(text.substr(c, tab - c));
            if (tab == end) break;
            c = tab + 1;
        }
        if (row.size() == 2) {
            for (size_t i = 0; i < 2; i++)
                row[i] = row[i].substr(0, kObjectCells[i]);
            store.rows(kObjectTable).push_back(row);
        } else {
            row.resize(6);
            for (size_t i = 0; i < 6; i++)
                row[i] = row[i].substr(0, kRuleCells[i]);
            store.rows(kRuleTable).push_back(row);
        }
        start = end + 1;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    BindTestTableStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TestTableStore store;
    Fill(store, FuzzText(data, size));
    if (store.rows(kRuleTable).size() > 64) return 0;
    std::vector<FilterRule*> rules = LoadRules(store);
    std::vector<FilterRule*> read;
    for (FilterRule* rule : rules)
        if (rule) read.push_back(rule);
    TestTableStore saved;
    int failed = SaveRules(saved, read);
    FUZZ_CHECK(failed == 0, "%d rules could not be written", failed);
    std::vector<FilterRule*> again = LoadRules(saved);
    FUZZ_CHECK(again.size() == read.size(), "%zu rules written, %zu read back", read.size(),
               again.size());
    for (size_t i = 0; i < read.size(); i++) {
        if (!again[i]) {
            std::string rows;
            for (const TestRow& row : saved.rows(kRuleTable)) {
                for (const std::string& cell : row)
                    rows += "[" + cell + "]";
                rows += "\n";
            }
            for (const TestRow& row : saved.rows(kObjectTable))
                rows += "object [" + row[0] + "] = [" + row[1] + "]\n";
            FUZZ_CHECK(again[i] != NULL, "rule %zu (%s) does not read back from\n%s", i,
                       CanonicalRule(read[i]).c_str(), rows.c_str());
        }
        std::string before = CanonicalRule(read[i]), after = CanonicalRule(again[i]);
        FUZZ_CHECK(before == after, "rule %zu: %s read back as %s", i, before.c_str(),
                   after.c_str());
    }
    FreeRules(rules);
    FreeRules(again);
    return 0;
}
