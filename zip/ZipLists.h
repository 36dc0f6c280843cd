// The engine's own lists: TObjectList, a growable array of object references that may own
// its items, and TSortedObjectList, which keeps its items ordered by a key with a binary
// search and one of three rules for equal keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace stowlark {

// Base of every item a list holds; owning lists delete their items through it.
class TObject {
public:
    virtual ~TObject() = default;
    // The class name without namespace, for messages.
    std::string ClassName() const;
};

class TObjectList : public TObject {
public:
    static constexpr int32_t MaxListSize = 65534;
    // A list filled by Add or Insert: its growth steps of 16 stop at this capacity, the next
    // step would pass MaxListSize.
    static constexpr int32_t MaxAddedItems = 65520;

    TObjectList() = default;
    ~TObjectList() override;
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;

    bool OwnsItems = true;

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    TObject* GetItem(int32_t index) const;
    TObject* operator[](int32_t index) const { return GetItem(index); }

    virtual int32_t Add(TObject* item);
    virtual void Insert(int32_t index, TObject* item);
    // Replaces the reference without freeing the old item.
    virtual void PutItem(int32_t index, TObject* item);
    virtual int32_t IndexOf(TObject* item) const;
    // Empties the list without freeing the items.
    virtual void Clear();
    // Frees every item (when owning), then empties the list.
    void FreeAll();
    virtual void FreeItem(TObject* item);

    TObject* FirstItem() const { return GetItem(0); }
    TObject* LastItem() const { return GetItem(count_ - 1); }
    // Direction 0: the previous item, 1: the next; no item: the last (0) or first (1).
    // A step off either end gives nullptr.
    TObject* Neighbour(TObject* item, int direction) const;

    void SetCapacity(int32_t newCapacity);
    void SetCount(int32_t newCount);

protected:
    [[noreturn]] virtual void IndexError(int32_t value) const;
    virtual void Grow();
    // Stores at an index already checked, moving the later items up.
    void InsertAt(int32_t index, TObject* item);

private:
    std::vector<TObject*> items_;  // capacity_ slots
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

// Rules for an item whose key equals one the list already holds.
enum TDuplicates : uint8_t {
    dupIgnore = 0,  // not inserted; the caller keeps the item
    dupAccept = 1,  // inserted before the equal items
    dupError = 2    // EListError "Duplicate Object index", list unchanged
};

class TSortedObjectList : public TObjectList {
public:
    explicit TSortedObjectList(TDuplicates duplicates) : Duplicates(duplicates) {}

    TDuplicates Duplicates;

    // The index is ignored: the item goes to its sorted place.
    void Insert(int32_t index, TObject* item) override;
    // The index used, or -1 when the item was ignored as a duplicate.
    int32_t Add(TObject* item) override;
    // The index of an item with an equal key (under dupAccept the first of them), or -1.
    int32_t IndexOf(TObject* item) const override;
    [[noreturn]] void PutItem(int32_t index, TObject* item) override;

    virtual const TObject* KeyOf(const TObject* item) const { return item; }
    // Negative when key1 sorts before key2.
    virtual int Compare(const TObject* key1, const TObject* key2) const = 0;
    // Binary search: true when an equal key is held; index is its place (the first equal
    // one under dupAccept) or the insertion point that keeps the order.
    bool Find(const TObject* key, int32_t& index) const;

private:
    // The index used, or -1 when an equal item was ignored.
    int32_t InsertSorted(TObject* item);
};

}  // namespace stowlark
