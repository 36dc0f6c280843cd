/*
 * Tests TObjectList and TSortedObjectList: growth and the item limit, index errors, ownership of
 * items, steps to neighbours, duplicate rules and sorted insertion. Item counts its own
 * destruction through an optional counter, so a test can tell which items a list freed. IntList
 * orders items by key, which is all the sorted list needs to place, find and reject items. Errors
 * are checked as the message text of EListError, read through ErrorOf.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/zip/ZipTestBytes.h"
#include "zip/ZipLists.h"

using namespace stowlark;
using stowlark::testing::ErrorOf;

namespace {

// freed may be null, and then destruction counts nothing.
struct Item : TObject {
    explicit Item(int k = 0, int* freedCount = nullptr) : key(k), freed(freedCount) {}
    ~Item() override {
        if (freed) ++*freed;
    }
    int key;
    int* freed;
};

struct IntList : TSortedObjectList {
    using TSortedObjectList::TSortedObjectList;
    int Compare(const TObject* a, const TObject* b) const override {
        return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
    }
};

}  // namespace

TEST(ObjectList, GrowsIn4_8_16StepsAndStopsAt65520Items) {
    TObjectList list;
    list.OwnsItems = false;
    Item item;
    std::vector<int32_t> capacities;
    // The capacity is recorded each time it changes, which gives the growth steps in order.
    for (int i = 0; i < 65520; ++i) {
        list.Add(&item);
        if (capacities.empty() || capacities.back() != list.Capacity())
            capacities.push_back(list.Capacity());
    }
    // Capacity doubles from 4 to 16 and then grows by 16 at a time (32, 48, 64 and so on) up to
    // 65520.
    EXPECT_EQ(std::vector<int32_t>(capacities.begin(), capacities.begin() + 6),
              (std::vector<int32_t>{4, 8, 16, 32, 48, 64}));
    EXPECT_EQ(list.Capacity(), 65520);
    // The next growth asks for 65536, beyond the limit of 65534.
    EXPECT_EQ(ErrorOf<EListError>([&] { list.Add(&item); }), "List index out of bounds (65536)");
    EXPECT_EQ(list.Count(), 65520);
    // Only an explicit size reaches the limit itself.
    list.SetCount(65534);
    EXPECT_EQ(list.Count(), 65534);
    // Slots added by SetCount hold null.
    EXPECT_EQ(list.GetItem(65533), nullptr);
    EXPECT_EQ(ErrorOf<EListError>([&] { list.SetCapacity(65535); }),
              "List index out of bounds (65535)");
}

TEST(ObjectList, IndexErrorsLeaveTheListUnchanged) {
    TObjectList list;
    list.OwnsItems = false;
    Item a, b;
    list.Add(&a);
    EXPECT_EQ(ErrorOf<EListError>([&] { list.GetItem(1); }), "List index out of bounds (1)");
    EXPECT_EQ(ErrorOf<EListError>([&] { list.GetItem(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(ErrorOf<EListError>([&] { list.Insert(2, &b); }), "List index out of bounds (2)");
    EXPECT_EQ(ErrorOf<EListError>([&] { list.PutItem(1, &b); }), "List index out of bounds (1)");
    // A capacity below the current count of one is refused.
    EXPECT_EQ(ErrorOf<EListError>([&] { list.SetCapacity(0); }), "List index out of bounds (0)");
    EXPECT_EQ(ErrorOf<EListError>([&] { list.SetCount(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(list.Count(), 1);
    list.Insert(0, &b);  // at the front: b, a
    EXPECT_EQ(list.IndexOf(&a), 1);
    list.Clear();
    // On an empty list, FirstItem reports index 0 and LastItem reports Count() - 1, which is -1.
    EXPECT_EQ(ErrorOf<EListError>([&] { list.FirstItem(); }), "List index out of bounds (0)");
    EXPECT_EQ(ErrorOf<EListError>([&] { list.LastItem(); }), "List index out of bounds (-1)");
}

// Clear only drops the items, while destruction frees the items still held, because a list owns
// its items unless OwnsItems is turned off.
TEST(ObjectList, ClearKeepsItemsAliveDestructionFreesThem) {
    int freed = 0;
    Item* kept = new Item(1, &freed);
    {
        TObjectList list;
        list.Add(kept);
        list.Clear();
        EXPECT_EQ(freed, 0);
        list.Add(new Item(2, &freed));
        list.Add(new Item(3, &freed));
    }
    EXPECT_EQ(freed, 2);
    delete kept;
}

TEST(ObjectList, NeighbourStepsAndOffTheEnds) {
    TObjectList list;
    list.OwnsItems = false;
    Item a, b, c, stranger;
    list.Add(&a);
    list.Add(&b);
    list.Add(&c);
    EXPECT_EQ(list.Neighbour(&b, 0), &a);
    EXPECT_EQ(list.Neighbour(&b, 1), &c);
    EXPECT_EQ(list.Neighbour(&a, 0), nullptr);
    EXPECT_EQ(list.Neighbour(&c, 1), nullptr);
    // With no item to start from, step 0 gives the last item and step 1 the first.
    EXPECT_EQ(list.Neighbour(nullptr, 0), &c);
    EXPECT_EQ(list.Neighbour(nullptr, 1), &a);
    EXPECT_EQ(ErrorOf<EListError>([&] { list.Neighbour(&stranger, 1); }),
              "tObject Item not in item list");
}

TEST(SortedObjectList, DuplicateRules) {
    int freed = 0;
    {
        IntList ignore(dupIgnore);
        ignore.Add(new Item(5, &freed));
        Item equal(5);
        EXPECT_EQ(ignore.Add(&equal), -1);  // not taken, not freed: the caller keeps it
        EXPECT_EQ(ignore.Count(), 1);

        IntList error(dupError);
        error.Add(new Item(3, &freed));
        error.Add(new Item(5, &freed));
        Item dup(5);
        EXPECT_EQ(ErrorOf<EListError>([&] { error.Add(&dup); }), "Duplicate Object index");
        EXPECT_EQ(error.Count(), 2);

        IntList accept(dupAccept);
        auto* first = new Item(5, &freed);
        auto* second = new Item(5, &freed);
        accept.Add(new Item(9, &freed));
        accept.Add(first);
        accept.Add(new Item(1, &freed));
        accept.Add(second);  // goes before the equal one
        std::vector<int> keys;
        for (int i = 0; i < accept.Count(); ++i) keys.push_back(static_cast<Item*>(accept[i])->key);
        EXPECT_EQ(keys, (std::vector<int>{1, 5, 5, 9}));
        EXPECT_EQ(accept[1], second);
        EXPECT_EQ(accept.IndexOf(first), 1);  // the first equal key, not the item itself
        EXPECT_EQ(ErrorOf<EListError>([&] { accept.PutItem(0, first); }),
                  "Cannot <Put> an Object in a sorted list!");
    }
    // Seven items were made with the counter, and each list frees every item it took: one in
    // ignore, two in error and four in accept. The rejected items live on the stack.
    EXPECT_EQ(freed, 7);
}

TEST(SortedObjectList, KeepsOrderForAnyInsertionSequence) {
    IntList list(dupError);
    list.OwnsItems = true;
    // Insert on a sorted list places each item by its key, whatever index is given.
    for (int k : {50, 10, 40, 20, 30, 60, 0}) list.Insert(0, new Item(k));  // the index is ignored
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(static_cast<Item*>(list[i])->key, i * 10);
    Item probe(35);
    int32_t at = -1;
    EXPECT_FALSE(list.Find(&probe, at));
    // 35 belongs between 30 at index 3 and 40 at index 4, so Find fails and reports 4 as the place
    // where the item would go.
    EXPECT_EQ(at, 4);
}
