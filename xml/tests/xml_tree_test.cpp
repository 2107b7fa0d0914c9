// Element tree and collections: lookups, builders, parent links, ownership.
#include <gtest/gtest.h>
#include <rt/Text.h>

#include <string>
#include <vector>

#include "XmlFixture.h"
#include "xml/Members.h"
#include "xml/XMLElement.h"

namespace {

int32_t ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const rt::Error& e) {
        return e.Number();
    }
    return 0;
}

// Counts live elements through a weak link to each.
struct Watch {
    std::vector<rt::WeakPtr<XMLElement>> links;
    void Add(const rt::ObjPtr<XMLElement>& e) { links.emplace_back(e); }
    int Alive() const {
        int n = 0;
        for (auto& l : links) n += !l.Expired();
        return n;
    }
};

}  // namespace

TEST(XmlTree, GetByNameComparesExactlyAndOnlyDirectChildren) {
    auto root = rt::New<XMLElement>();
    EXPECT_FALSE(root->GetByName("x"));
    EXPECT_EQ(root->Children()->Count(), 0);  // the lookup left an empty collection

    auto first = root->AddChild("Version", "1");
    auto second = root->AddChild("Version", "2");
    auto error = root->AddChild("Error", "");
    error->AddChild("Deep", "");
    EXPECT_EQ(root->Children()->Count(), 3);
    EXPECT_TRUE(rt::Is(root->GetByName("Version"), first));
    EXPECT_FALSE(root->GetByName("version"));
    EXPECT_FALSE(root->GetByName("Deep"));
    // The keyed lookup ignores letter case, unlike GetByName.
    EXPECT_TRUE(rt::Is(root->Children()->Item(rt::Variant("VERSION")), first));
    EXPECT_TRUE(rt::Is(root->Children()->Item(rt::Variant(int32_t(2))), second));
    EXPECT_FALSE(root->Children()->Item(rt::Variant("Missing")));
    EXPECT_FALSE(root->Children()->Item(rt::Variant(int32_t(0))));
}

TEST(XmlTree, GetByPropertyMatchesNameWithoutCaseAndValueExactly) {
    auto root = rt::New<XMLElement>();
    auto plain = root->AddChild("a", "");
    auto upper = root->AddChild("b", "");
    upper->AddProperty("id", "X");
    auto match = root->AddChild("c", "");
    match->AddProperty("ID", "x");
    EXPECT_TRUE(rt::Is(root->GetByProperty("Id", "x"), match));
    EXPECT_FALSE(root->GetByProperty("id", "y"));
    EXPECT_EQ(plain->Properties()->Count(), 0);  // visited, so it has an empty collection now

    // An attribute that never got a value reads as "".
    auto bare = rt::New<XMLProperty>();
    bare->SetName("k");
    plain->Properties()->Add(bare, "k");
    EXPECT_TRUE(rt::Is(root->GetByProperty("k", ""), plain));
    EXPECT_NE(bare->qltDumpMembers().find("<mValue>{Empty}</mValue>"), std::string::npos);
}

TEST(XmlTree, ParentLinkOwnsNothing) {
    auto child = rt::New<XMLElement>();
    EXPECT_FALSE(child->Parent());
    {
        auto parent = rt::New<XMLElement>();
        child->SetParent(parent);
        const ULONG before = parent->RefCount();
        auto read = child->Parent();
        EXPECT_TRUE(rt::Is(read, parent));
        EXPECT_EQ(parent->RefCount(), before + 1);  // exactly the one reference handed out
        child->SetParent(nullptr);
        EXPECT_FALSE(child->Parent());
        child->SetParent(parent);
        EXPECT_NE(child->qltDumpMembers().find("<mParent>{Reference}</mParent>"), std::string::npos);
    }
    // The parent is gone; the link does not reach it.
    EXPECT_FALSE(child->Parent());
}

TEST(XmlTree, ReleasingTheRootReleasesWhatNobodyHolds) {
    Watch watch;
    rt::ObjPtr<XMLElement> kept;
    {
        auto root = rt::New<XMLElement>();
        watch.Add(root);
        auto a = root->AddChild("a", "");
        watch.Add(a);
        kept = a->AddChild("b", "");
        watch.Add(kept);
        auto c = kept->AddChild("c", "");
        watch.Add(c);
        kept->AddProperty("p", "v");
    }
    EXPECT_EQ(watch.Alive(), 2);  // the held element and its child
    EXPECT_FALSE(kept->Parent());
    EXPECT_EQ(kept->Properties()->Item(rt::Variant("P"))->Value(), "v");
}

// Trees built through the methods have no depth limit: writing and releasing them must not recurse per
// level (the reader's depth limit does not apply to them).
TEST(XmlTree, TreeOfAHundredThousandLevelsIsReleased) {
    constexpr int kLevels = 100000;
    Watch watch;
    {
        auto root = rt::New<XMLElement>();
        watch.Add(root);
        rt::ObjPtr<XMLElement> at = root;
        for (int i = 1; i < kLevels; ++i) at = at->AddChild("e", "");
        watch.Add(at);
    }
    EXPECT_EQ(watch.Alive(), 0);
}

TEST(XmlTree, TreeOfAHundredThousandLevelsIsWritten) {
    // Members added to the collections directly have no parent link, so each starts at the margin and
    // the text stays linear in the depth.
    constexpr int kLevels = 100000;
    auto root = rt::New<XMLElement>();
    root->SetName("r");
    rt::ObjPtr<XMLElement> at = root;
    for (int i = 1; i < kLevels; ++i) {
        auto child = rt::New<XMLElement>();
        child->SetName("e");
        at->Children()->Add(child, "e");
        at = child;
    }
    at->SetText("text");
    const std::string saved = root->Save();
    EXPECT_EQ(saved.compare(0, 10, "<r>\r\n<e>\r\n"), 0);
    EXPECT_NE(saved.find("<e>text</e>\r\n</e>\r\n"), std::string::npos);
    EXPECT_EQ(saved.substr(saved.size() - 6), "</r>\r\n");
    size_t opened = 0;
    for (size_t pos = saved.find("<e>"); pos != std::string::npos; pos = saved.find("<e>", pos + 3)) ++opened;
    EXPECT_EQ(opened, size_t(kLevels - 1));
}

TEST(XmlTree, AssigningNothingToACollectionGivesAFreshOneOnNextRead) {
    auto root = rt::New<XMLElement>();
    root->AddChild("a", "");
    root->AddProperty("p", "1");
    root->SetChildren(nullptr);
    root->SetProperties(nullptr);
    EXPECT_EQ(root->Children()->Count(), 0);
    EXPECT_EQ(root->Properties()->Count(), 0);
    root->SetTagType(-7);
    EXPECT_EQ(root->TagType(), -7);
}

TEST(XmlTree, ElementsFileRepeatedAndEmptyNamesWithoutKey) {
    auto list = rt::New<XMLElements>();
    auto error = rt::New<XMLElement>();
    error->SetName("Error");
    auto again = rt::New<XMLElement>();
    again->SetName("ERROR");
    auto anonymous = rt::New<XMLElement>();
    anonymous->SetName("Note");
    list->Add(error, "Error");
    list->Add(again, "ERROR");
    list->Add(anonymous, "");
    EXPECT_EQ(list->Count(), 3);
    EXPECT_TRUE(rt::Is(list->Item(rt::Variant("error")), error));
    EXPECT_TRUE(list->Exists("note"));  // found by the scan
    EXPECT_FALSE(list->Item(rt::Variant("Note")));
    EXPECT_FALSE(list->Exists("other"));
}

TEST(XmlTree, PropertiesRefuseARepeatedNameAndFailOnAMissingOne) {
    auto list = rt::New<XMLProperties>();
    auto id = rt::New<XMLProperty>();
    id->SetName("id");
    list->Add(id, "id");
    EXPECT_EQ(ErrorOf([&] { list->Add(rt::New<XMLProperty>(), "ID"); }), 457);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(ErrorOf([&] { list->Item(rt::Variant("name")); }), 5);
    EXPECT_FALSE(list->Exists(rt::Variant("name")));
    EXPECT_TRUE(list->Exists(rt::Variant(int32_t(1))));
    EXPECT_FALSE(list->Exists(rt::Variant(int32_t(0))));
    EXPECT_TRUE(rt::Is(list->Item(rt::Variant(int32_t(1))), id));
}

// Small collections keep their members apart from the large ones; both must answer alike, also across the
// change from one to the other (at the ninth member, or at the first removal or position lookup).
TEST(XmlTree, CollectionsAnswerAlikeAtEverySize) {
    for (const int n : {1, 2, 8, 9, 30}) {
        for (const bool early : {false, true}) {
            SCOPED_TRACE("members " + std::to_string(n) + (early ? ", position lookup first" : ""));
            auto attributes = rt::New<XMLProperties>();
            auto children = rt::New<XMLElements>();
            std::vector<rt::ObjPtr<XMLProperty>> props;
            std::vector<rt::ObjPtr<XMLElement>> elements;
            for (int i = 0; i < n; ++i) {
                // Every third name is not plain ASCII; keys ignore letter case there too.
                const std::string name = (i % 3 == 2 ? "\xC3\x84nderung" : "Key") + std::to_string(i);
                auto p = rt::New<XMLProperty>();
                p->SetName(name);
                attributes->Add(p, name);
                props.push_back(p);
                auto e = rt::New<XMLElement>();
                e->SetName(name);
                children->Add(e, name);
                elements.push_back(e);
                if (early && i == 0) {
                    EXPECT_TRUE(rt::Is(attributes->Item(rt::Variant(int32_t(1))), p));
                    EXPECT_TRUE(rt::Is(children->Item(rt::Variant(int32_t(1))), e));
                }
            }
            // A repeated name, in other letter case: refused by the attributes, filed without key by the
            // children.
            const std::string again = n > 2 ? "\xC3\xA4NDERUNG2" : "KEY0";
            EXPECT_EQ(ErrorOf([&] { attributes->Add(rt::New<XMLProperty>(), again); }), 457);
            auto extra = rt::New<XMLElement>();
            extra->SetName("Other");
            children->Add(extra, again);
            EXPECT_EQ(attributes->Count(), n);
            EXPECT_EQ(children->Count(), n + 1);
            EXPECT_TRUE(rt::Is(children->Item(rt::Variant(again)), elements[n > 2 ? 2 : 0]));
            EXPECT_TRUE(children->Exists("other"));  // by the scan over names

            elements.back()->SetName("Renamed");  // the key stays the name it was filed under
            const std::string last = (n % 3 == 0 ? "\xC3\x84nderung" : "Key") + std::to_string(n - 1);
            EXPECT_TRUE(rt::Is(children->Item(rt::Variant(last)), elements.back()));
            for (int i = 0; i < n; ++i) {
                const std::string name = props[size_t(i)]->Name();
                EXPECT_TRUE(rt::Is(attributes->Item(rt::Variant(name)), props[size_t(i)])) << name;
                EXPECT_TRUE(attributes->Exists(rt::Variant(rt::UCase(name))));
                EXPECT_TRUE(rt::Is(attributes->Item(rt::Variant(int32_t(i + 1))), props[size_t(i)]));
                EXPECT_TRUE(rt::Is(children->Item(rt::Variant(int32_t(i + 1))), elements[size_t(i)]));
            }
            EXPECT_EQ(ErrorOf([&] { attributes->Item(rt::Variant("absent")); }), 5);
            EXPECT_EQ(ErrorOf([&] { attributes->Item(rt::Variant(int32_t(n + 1))); }), 9);
            EXPECT_FALSE(children->Item(rt::Variant("absent")));

            // Removal by name keeps the order of the rest.
            attributes->Remove(rt::Variant("key0"));
            children->Remove(rt::Variant("KEY0"));
            EXPECT_FALSE(attributes->Exists(rt::Variant("Key0")));
            EXPECT_EQ(attributes->Count(), n - 1);
            EXPECT_EQ(children->Count(), n);
            if (n > 1) {
                EXPECT_TRUE(rt::Is(attributes->Item(rt::Variant(int32_t(1))), props[1]));
                EXPECT_TRUE(rt::Is(children->Item(rt::Variant(int32_t(1))), elements[1]));
            }
        }
    }
}

// Names are plain ASCII exactly when no byte has its top bit set, whatever their length and wherever the
// byte stands, as collections and the reader take them.
TEST(XmlTree, NamesAreAsciiUnlessAByteHasItsTopBitSet) {
    for (size_t size = 0; size <= 40; ++size) {
        const std::string plain(size, 'k');
        EXPECT_TRUE(xmlmembers::IsAscii(plain)) << size;
        for (size_t at = 0; at < size; ++at)
            for (const unsigned char high : {0x80, 0xC3, 0xFF}) {
                std::string name = plain;
                name[at] = static_cast<char>(high);
                EXPECT_FALSE(xmlmembers::IsAscii(name)) << size << " " << at;
            }
    }
}
