// Collection: numbering, keys without regard to case, the errors, before/after, Remove, enumeration.
#include <gtest/gtest.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "rt/Boundary.h"
#include "rt/Collection.h"
#include "rt/Dispatch.h"

namespace {

using rt::Variant;

// Returns the raised run-time error number, or 0 when f returns normally. Any other exception
// passes through and fails the test.
int32_t errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const rt::Error& e) {
        return e.Number();
    }
    return 0;
}

// Concatenates the members' text by position from 1 to Count, so a single string shows both their
// order and their number.
std::string contents(rt::Collection& c) {
    std::string s;
    for (int32_t i = 1; i <= c.Count(); ++i) s += c.Item(i).AsString();
    return s;
}

TEST(CollectionTest, KeysIgnoreLetterCaseAndPositionsCountFromOne) {
    auto c = rt::New<rt::Collection>();
    c->Add("first", "Error");
    c->Add("second");
    c->Add("third", "Größe");
    EXPECT_EQ(c->Count(), 3);
    EXPECT_EQ(c->Item("error").AsString(), "first");
    EXPECT_EQ(c->Item("ERROR").AsString(), "first");
    // Case folding reaches past ASCII letters: "größe" finds the member added under "Größe".
    EXPECT_EQ(c->Item("größe").AsString(), "third");
    EXPECT_EQ(c->Item(int32_t(2)).AsString(), "second");
    EXPECT_EQ(c->Item(2.5).AsString(), "second");  // rounds half to even
    EXPECT_EQ(c->Item(int16_t(1)).AsString(), "first");
    EXPECT_TRUE(c->HasKey("eRRor"));
    EXPECT_EQ(contents(*c), "firstsecondthird");
}

// Each case must raise its number and leave the single member "a" under "id" untouched, which is
// checked once after all cases. The numbers are 457 for a duplicate key, 5 for an unknown key or
// for Before and After together, 9 for a position out of range and 13 for a key or index of the
// wrong kind.
TEST(CollectionTest, ErrorsLeaveTheCollectionAsItWas) {
    auto c = rt::New<rt::Collection>();
    c->Add("a", "id");
    struct Case {
        const char* what;
        std::function<void()> f;
        int32_t number;
    };
    const std::vector<Case> cases = {
        {"duplicate key", [&] { c->Add("b", "ID"); }, 457},
        {"missing key", [&] { c->Item("nope"); }, 5},
        {"remove missing key", [&] { c->Remove("nope"); }, 5},
        {"position 0", [&] { c->Item(int32_t(0)); }, 9},
        {"position past end", [&] { c->Item(int32_t(2)); }, 9},
        {"remove bad position", [&] { c->Remove(int32_t(-1)); }, 9},
        {"before past end", [&] { c->Add("b", Variant::Missing(), int32_t(5)); }, 9},
        {"after unknown key", [&] { c->Add("b", Variant::Missing(), Variant::Missing(), "nope"); }, 5},
        {"before and after", [&] { c->Add("b", Variant::Missing(), int32_t(1), int32_t(1)); }, 5},
        {"numeric key", [&] { c->Add("b", int32_t(3)); }, 13},
        {"null index", [&] { c->Item(Variant::Null()); }, 13},
        {"object index", [&] { c->Item(c.ToVariant()); }, 13},
    };
    for (const Case& k : cases) EXPECT_EQ(errorOf(k.f), k.number) << k.what;
    EXPECT_EQ(c->Count(), 1);
    EXPECT_EQ(contents(*c), "a");
}

// Trace: b,d; "a" before 1 gives a,b,d; "c" after KB (found without regard to case) gives a,b,c,d;
// "e" after position 4 appends. Removing KD and then position 1 leaves b,c,e.
TEST(CollectionTest, AddBeforeAndAfterAndRemove) {
    auto c = rt::New<rt::Collection>();
    c->Add("b", "kb");
    c->Add("d", "kd");
    c->Add("a", Variant::Missing(), int32_t(1));
    c->Add("c", Variant::Missing(), Variant::Missing(), "KB");
    c->Add("e", "ke", Variant::Missing(), int32_t(4));
    EXPECT_EQ(contents(*c), "abcde");
    c->Remove("KD");
    c->Remove(int32_t(1));
    EXPECT_EQ(contents(*c), "bce");
    EXPECT_EQ(errorOf([&] { c->Item("kd"); }), 5);
    c->Add("d2", "kd");  // the key is free again
    EXPECT_EQ(c->Item("kd").AsString(), "d2");
    EXPECT_EQ(c->Item("ke").AsString(), "e");
}

// Fetches _NewEnum by late binding, asks it for IEnumVARIANT and pulls one member at a time,
// clearing each VARIANT after reading it. onItem receives the count handed out so far, which lets
// a test change the collection mid-walk. When the query fails, en is null and the result is empty.
std::vector<std::string> enumerate(IDispatch* d, const std::function<void(int)>& onItem = {}) {
    Variant e = rt::Get(d, "_NewEnum");
    rt::ComPtr<IEnumVARIANT> en = rt::ComPtr<IUnknown>(e.AsUnknown()).Query<IEnumVARIANT>(IID_IEnumVARIANT);
    std::vector<std::string> seen;
    VARIANT v;
    ULONG got = 0;
    while (en && en->Next(1, &v, &got) == S_OK && got == 1) {
        seen.push_back(rt::FromVARIANT(v).AsString());
        VariantClear(&v);
        if (onItem) onItem(static_cast<int>(seen.size()));
    }
    return seen;
}

TEST(CollectionTest, EnumerationThroughNewEnumFollowsRemovals) {
    auto c = rt::New<rt::Collection>();
    for (const char* s : {"a", "b", "c", "d"}) c->Add(s, s);
    IDispatch* d = static_cast<rt::Object*>(c.Get());
    // The walks share one collection, so removals add up: the third walk starts from a,c,d, and
    // removing c after a leaves only d to visit.
    EXPECT_EQ(enumerate(d), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Removing the member just handed out: the walk goes on with the next one.
    EXPECT_EQ(enumerate(d,
                        [&](int n) {
                            if (n == 2) c->Remove("b");
                        }),
              (std::vector<std::string>{"a", "b", "c", "d"}));
    // Removing a member ahead: it is not visited.
    EXPECT_EQ(enumerate(d,
                        [&](int n) {
                            if (n == 1) c->Remove("c");
                        }),
              (std::vector<std::string>{"a", "d"}));

    // The collection now holds a and d, so asking for three members gives two and S_FALSE. After
    // Reset and Skip(1), the clone copies the position past a, so its next member is d.
    rt::ComPtr<IEnumVARIANT> en = c->NewEnum().Query<IEnumVARIANT>(IID_IEnumVARIANT);
    VARIANT many[3];
    ULONG got = 0;
    EXPECT_EQ(en->Next(3, many, &got), S_FALSE);
    EXPECT_EQ(got, 2u);
    for (ULONG i = 0; i < got; ++i) VariantClear(&many[i]);
    EXPECT_EQ(en->Reset(), S_OK);
    EXPECT_EQ(en->Skip(1), S_OK);
    rt::ComPtr<IEnumVARIANT> clone;
    ASSERT_EQ(en->Clone(clone.Put()), S_OK);
    ASSERT_EQ(clone->Next(1, many, &got), S_OK);
    EXPECT_EQ(rt::FromVARIANT(many[0]).AsString(), "d");
    VariantClear(&many[0]);
}

// Member names are matched without regard to case ("add", "ITEM"), and the named argument
// Before:=1 puts w in front of x. Removing position 1 then leaves only x.
TEST(CollectionTest, LateBoundMembersAndDefaultItem) {
    auto c = rt::New<rt::Collection>();
    IDispatch* d = static_cast<rt::Object*>(c.Get());
    rt::Invoke(d, "Add", "x", "KeyX");
    rt::Invoke(d, "add", "w", rt::Named("Before", int32_t(1)));
    EXPECT_EQ(rt::Get(d, "Count").AsLong(), 2);
    EXPECT_EQ(rt::Get(d, "Item", "keyx").AsString(), "x");
    EXPECT_EQ(rt::CallByName(d, "ITEM", rt::VbMethod, {int32_t(1)}).AsString(), "w");
    EXPECT_EQ(c.ToVariant().TypeName(), "Collection");
    rt::Invoke(d, "Remove", int32_t(1));
    EXPECT_EQ(contents(*c), "x");
}

TEST(CollectionTest, ThousandsOfKeyedMembers) {
    auto c = rt::New<rt::Collection>();
    const int32_t n = 20000;
    // Values are the numbers 0 to 19999 under keys "k0" to "k19999". The lookups below use "K", so
    // case folding holds through the index as well.
    for (int32_t i = 0; i < n; ++i) c->Add(i, "k" + std::to_string(i));
    EXPECT_EQ(c->Count(), n);
    for (int32_t i = 0; i < n; i += 997) EXPECT_EQ(c->Item("K" + std::to_string(i)).AsLong(), i);
    for (int32_t i = 0; i < n; i += 2) c->Remove("k" + std::to_string(i));
    EXPECT_EQ(c->Count(), n / 2);
    // Removing every even value leaves the odd ones in order: position 1 holds 1, and the last
    // position, 10000, holds 19999.
    EXPECT_EQ(c->Item(int32_t(1)).AsLong(), 1);
    EXPECT_EQ(c->At(n / 2).AsLong(), n - 1);
}

// Small collections compare keys in turn, larger ones go through an index: keys are found, duplicates
// refused and removals followed on both sides of that change, whichever way positions move.
TEST(CollectionTest, KeysAcrossTheChangeToAnIndex) {
    // Every size from 1 to 40 is tried, so each check runs on both sides of the change to an
    // index.
    for (int32_t n = 1; n <= 40; ++n) {
        auto c = rt::New<rt::Collection>();
        for (int32_t i = 0; i < n; ++i) {
            if (i % 3 == 2)
                c->Add(i);  // some members without a key
            else
                c->Add(i, "Key" + std::to_string(i));
            // i - i % 3 is always a multiple of 3, and those members all have keys, so every
            // attempt is a duplicate and must raise 457 without adding -1.
            EXPECT_EQ(errorOf([&] { c->Add(-1, "KEY" + std::to_string(i - i % 3)); }), 457) << n << " " << i;
            EXPECT_EQ(c->Item("kEy0").AsLong(), 0);
        }
        for (int32_t i = 0; i < n; ++i) {
            if (i % 3 == 2) {
                // Members at i % 3 == 2 were added without a key, so their would-be key is
                // unknown.
                EXPECT_FALSE(c->HasKey("key" + std::to_string(i)));
                EXPECT_EQ(errorOf([&] { c->Item("key" + std::to_string(i)); }), 5);
            } else {
                EXPECT_EQ(c->Item("KEY" + std::to_string(i)).AsLong(), i) << n << " " << i;
            }
        }
        // Members put in front and taken out again move every later position.
        c->Add(100, "front", int32_t(1));
        c->Add(101, "second", Variant::Missing(), "FRONT");
        EXPECT_EQ(c->Item(int32_t(2)).AsLong(), 101);
        EXPECT_EQ(c->Item("key0").AsLong(), 0);
        c->Remove("Front");
        EXPECT_EQ(errorOf([&] { c->Item("front"); }), 5);
        c->Add(102, "front");  // free again
        for (int32_t i = 0; i < n; i += 3) {
            c->Remove("key" + std::to_string(i));
            EXPECT_FALSE(c->HasKey("key" + std::to_string(i)));
        }
        for (int32_t i = 1; i < n; i += 3) {
            EXPECT_EQ(c->Item("Key" + std::to_string(i)).AsLong(), i) << n << " " << i;
            EXPECT_EQ(errorOf([&] { c->Add(-1, "key" + std::to_string(i)); }), 457);
        }
        // The keyed removals above never touched 101 or 102, so both ends stay fixed.
        EXPECT_EQ(c->Item(int32_t(1)).AsLong(), 101);
        EXPECT_EQ(c->Item(c->Count()).AsLong(), 102);
        EXPECT_EQ(c->Item("second").AsLong(), 101);
    }
}

// Members removed and added again reuse their room: the enumerator still tells the new member from the
// one it handed out.
TEST(CollectionTest, EnumerationAfterReuseOfRemovedRoom) {
    auto c = rt::New<rt::Collection>();
    for (const char* s : {"a", "b", "c", "d"}) c->Add(s, s);
    IDispatch* d = static_cast<rt::Object*>(c.Get());
    EXPECT_EQ(enumerate(d,
                        [&](int n) {
                            if (n == 2) {
                                c->Remove("b");
                                c->Add("x", "x", int32_t(1));  // takes the room b had
                            }
                        }),
              // b is gone, so the walk goes on at its old position, where a now stands.
              (std::vector<std::string>{"a", "b", "a", "c", "d"}));
    EXPECT_EQ(contents(*c), "xacd");
    // Position 4 is d, so the collection becomes x,a,c,e.
    c->Remove(int32_t(4));
    c->Add("e");
    EXPECT_EQ(enumerate(d), (std::vector<std::string>{"x", "a", "c", "e"}));
}

TEST(CollectionTest, AddIfAbsentAndAddKeyedFileLastUnderTheKey) {
    auto c = rt::New<rt::Collection>();
    EXPECT_TRUE(c->AddIfAbsent("first", "Name"));
    EXPECT_FALSE(c->AddIfAbsent("again", "NAME"));  // present: nothing added
    // Unlike AddIfAbsent, AddKeyed raises 457 on a key already present, in any letter case.
    c->AddKeyed("second", "Other");
    EXPECT_EQ(errorOf([&] { c->AddKeyed("third", "other"); }), 457);
    EXPECT_EQ(c->Count(), 2);
    EXPECT_EQ(c->Item("name").AsString(), "first");
    EXPECT_EQ(c->Item("OTHER").AsString(), "second");
    EXPECT_EQ(contents(*c), "firstsecond");
}

TEST(CollectionTest, AddIfAbsentAfterRemovalsAndPastTheIndex) {
    auto c = rt::New<rt::Collection>();
    // Twenty keyed members, so later lookups go through the index.
    for (int i = 0; i < 20; ++i) c->Add(Variant(int32_t(i)), Variant("k" + std::to_string(i)));
    EXPECT_FALSE(c->AddIfAbsent("dup", "K7"));
    c->Remove("k3");
    c->Remove(int32_t(1));
    // Takes a freed slot, yet goes last; its key is found through the index.
    EXPECT_TRUE(c->AddIfAbsent("new", "k3"));
    // 20 members, less the two removed, plus "new", is 19. Removing k3 and position 1 (value 0)
    // leaves 1, 2, 4 and onward.
    EXPECT_EQ(c->Count(), 19);
    EXPECT_EQ(c->At(19).AsString(), "new");
    EXPECT_EQ(c->Item("K3").AsString(), "new");
    EXPECT_EQ(c->At(1).AsString(), "1");
    EXPECT_EQ(c->At(2).AsString(), "2");
    EXPECT_EQ(c->At(3).AsString(), "4");
    c->Add("tail");
    EXPECT_EQ(c->At(20).AsString(), "tail");
    IDispatch* d = static_cast<rt::Object*>(c.Get());
    const std::vector<std::string> walked = enumerate(d);
    ASSERT_EQ(walked.size(), 20u);
    EXPECT_EQ(walked[18], "new");
    EXPECT_EQ(walked[19], "tail");
}

// After the block, only outer refers to in. Releasing outer must release its members, so the weak
// pointer expires.
TEST(CollectionTest, MembersAreReleasedWithTheCollection) {
    rt::WeakPtr<rt::Collection> inner;
    {
        auto outer = rt::New<rt::Collection>();
        auto in = rt::New<rt::Collection>();
        inner = in;
        outer->Add(in.ToVariant(), "in");
    }
    EXPECT_TRUE(inner.Expired());
}

}  // namespace
