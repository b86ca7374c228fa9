// The wizard reader: sections, items, actions and conditions of a wizard, filters, and the
// header chosen by name, language and version.
#include "dsctest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The folder is chosen again before every test, so no test depends on which data another one read.
struct WizReader : ::testing::Test {
    void SetUp() override { DscTestUseFolder("wiz"); }
};

// Joins a list of zero-terminated strings that ends with an empty one: "a\0b\0\0" becomes "a|b". A
// null list gives the same empty text as a list without entries.
std::string List(const char* list) {
    std::string s;
    for (const char* p = list; p && *p; p += strlen(p) + 1)
        s += std::string(s.empty() ? "" : "|") + p;
    return s;
}

// A null chain gives an empty text, so Actions can append the result without asking whether an
// action has conditions.
std::string Conditions(const WizCondition* c) {
    std::string s;
    for (; c; c = c->next)
        s += std::string("{") + c->operand1 + "," + c->operand2 + "," + c->operation + "}";
    return s;
}

// The brackets are written even for an action without arguments, and its conditions follow them
// without a blank, as in set[wizard.Name|device.type]{device.flags.empty_cfg,1,!equal}.
std::string Actions(const WizAction* a) {
    std::string s;
    for (; a; a = a->next)
        s += std::string(s.empty() ? "" : " ") + a->command + "[" + List(a->args) + "]" +
             Conditions(a->skipWhen);
    return s;
}

// The wizard's header fields and action lists, one line each; the items as DscTestDump has
// them.
std::string WizardLists(const WizDescription* w) {
    if (!w) return "(none)\n";
    std::string s = std::string("wizard ") + w->name + " title=" + w->title +
                    (w->isDefault ? " default" : "") + "\n";
    if (w->onInit) s += "init: " + Actions(w->onInit) + "\n";
    if (w->onApply) s += "apply: " + Actions(w->onApply) + "\n";
    for (const CfgSection* sec = w->firstSection; sec; sec = sec->next) {
        s += std::string(sec->name);
        // A label appears only where its list exists, so an expected text also proves that a
        // section has no other lists.
        if (sec->skipWhen) s += " skip=" + Conditions(sec->skipWhen);
        if (sec->onShow) s += " show=" + Actions(sec->onShow);
        if (sec->onBack) s += " back=" + Actions(sec->onBack);
        if (sec->onNext) s += " next=" + Actions(sec->onNext);
        s += "\n";
    }
    return s;
}

std::string Items(const WizDescription* w) {
    // DscTestDump takes a CfgDescription, so a zeroed one on the stack borrows the wizard's
    // section chain. The sections still belong to the wizard, and nothing is freed here. A null
    // wizard dumps as a description without sections.
    CfgDescription view = {};
    view.firstSection = w ? w->firstSection : NULL;
    return DscTestDump(&view);
}

std::string SectionNames(const WizDescription* w) {
    std::string s;
    for (const CfgSection* sec = w ? w->firstSection : nullptr; sec; sec = sec->next)
        s += std::string(s.empty() ? "" : " ") + sec->name;
    return s;
}

} // namespace

TEST_F(WizReader, BuildsSectionsItemsActionsAndConditions) {
    CapturedMessages messages;
    // The name is asked for as "full" and found as "Full". The masks 0x10 and 2 let all three
    // apply actions through, as the next test shows.
    WizDescription* w = WizReadDescription("full", "T", "1.0", "English", 0x10, 2);
    ASSERT_NE(nullptr, w);
    EXPECT_EQ("wizard Full title=Full wizard\n"
              "init: set[wizard.Name|device.type]{device.flags.empty_cfg,1,!equal}\n"
              "apply: enable[wizard.Name] disable[wizard.Name] enable[wizard.Hw]\n"
              "page1 skip={wizard.Name,*,empty} show=cat[wizard.Name|three] "
              "next=cpy[config.T|wizard.T]\n"
              "page2 skip={wizard.Name,*,!empty} back=del[config.T|wizard.Name]\n"
              "Filter\n",
              WizardLists(w));
    // The pattern is empty because the view from Items carries nothing but the section chain.
    EXPECT_EQ("pattern \n"
              "section page1 title=First page\n"
              "  entryfield_text Name mask=12 desc=[Device name] 2=31\n"
              "  group desc=[Box|7]\n"
              "  static_text desc=[Hello] alias=[Greeting] arrange=2\n"
              "  entryfield_text Later\n"
              "section page2\n"
              "  table T 2={a,1.2.3.4} 7=2\n"
              "    entryfield_text Key\n"
              "    entryfield_ipaddress Addr\n"
              "section Filter module=[*|FilterEntry] params=[rules|RuleTable]\n",
              Items(w));
    // A token in the wrong place is reported with its line and reading goes on: ten reports come
    // from one file, and the wizard above is still built.
    EXPECT_EQ("reading wiz, line 3 - unexpected token \"item_before_section\"\n"
              "reading wiz, line 9 - unexpected token \"entryfield_text\"\n"
              "reading wiz, line 15 - unexpected token \"help_id\"\n"
              "reading wiz, line 16 - unexpected token \"multicfg\"\n"
              "reading wiz, line 18 - unexpected token \"group_logo\"\n"
              "reading wiz, line 20 - unexpected token \"description\"\n"
              "reading wiz, line 24 - unexpected token \"set\"\n"
              "reading wiz, line 41 - unexpected token \"group\"\n"
              "reading wiz, line 48 - unexpected token \"entryfield_text\"\n"
              "reading wiz, line 57 - unexpected token \"unknown_word\"\n",
              messages.Text());
    // The second section's firstSection leads back to the head of the chain.
    EXPECT_EQ(w->firstSection, w->firstSection->next->firstSection);
    WizFreeDescription(w);
}

TEST_F(WizReader, ActionsFollowTheFilters) {
    // Dropping hardware bit 2 loses the third action alone. Dropping feature bit 0x10 loses the
    // second and also the third, although the hardware bit is still set.
    struct {
        uint32_t features, hardware;
        const char* apply;
    } cases[] = {
        {0x10, 2, "enable[wizard.Name] disable[wizard.Name] enable[wizard.Hw]"},
        {0x10, 0, "enable[wizard.Name] disable[wizard.Name]"},
        {0, 2, "enable[wizard.Name]"}, // a hiding feature_mask hides hardware_mask too
    };
    for (const auto& c : cases) {
        CapturedMessages messages;
        WizDescription* w = WizReadDescription("Full", "T", "1.0", NULL, c.features, c.hardware);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(c.apply, Actions(w->onApply)) << c.features << " " << c.hardware;
        WizFreeDescription(w);
    }
}

TEST_F(WizReader, ChoosesTheHeaderByNameLanguageAndVersion) {
    struct {
        // A null title means that no wizard may be found. The section names tell headers apart
        // that share a title, as both "Star" rows must give the same one.
        const char *name, *version, *language, *title, *sections;
    } cases[] = {
        {"OnlyEn", "1.0", "Deutsch", "Only English", "only_en"}, // pass 2 takes English
        {"OnlyEn", "1.0", nullptr, "Only English", "only_en"},
        {"Both", "1.0", "English", "Both", "both_en"},
        {"Both", "1.0", "Deutsch", "Beide", "both_de"},
        {"Both", "1.0", nullptr, "Beide", "both_de"},
        {"both", "1.0", "English", "Both", "both_en"}, // names ignore case
        {"Star", "1.0", "English", "Any language", "star"},
        {"Star", "1.0", "Deutsch", "Any language", "star"},
        {"Versions", "1.0", "English", "For all", "vall"},
        {"Versions", "2.5", "English", "For 2 and 3", "v23"},
        {"Versions", "3.1", "English", "For 2 and 3", "v23"},
        {"Missing", "1.0", "English", nullptr, ""},
        {nullptr, "1.0", "English", "The default wizard", "first"},
    };
    for (const auto& c : cases) {
        WizDescription* w = WizReadDescription(c.name, "T", c.version, c.language, 0, 0);
        std::string at = std::string(c.name ? c.name : "-") + " " + c.version + " " +
                         (c.language ? c.language : "-");
        // This comparison comes before the ASSERT, so a wrong choice is reported by its sections
        // even when the row then ends the test.
        EXPECT_EQ(c.sections, SectionNames(w)) << at;
        // Both must be null or neither, because the title is read through w below.
        ASSERT_EQ(c.title == nullptr, w == nullptr) << at;
        if (w) {
            EXPECT_STREQ(c.title, w->title) << at;
            // The default mark is expected just where no name was asked for.
            EXPECT_EQ(c.name == nullptr, w->isDefault != 0) << at;
        }
        // The "Missing" row passes null here.
        WizFreeDescription(w);
    }
    // Asking for the default header by its name, in other case, finds it as well as passing no
    // name does.
    WizDescription* d = WizReadDescription("DEFAULT", "T", "1.0", NULL, 0, 0);
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("default", d->name); // as the header writes it
    EXPECT_EQ(1, d->isDefault);
    WizFreeDescription(d);
}
