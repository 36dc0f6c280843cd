/*
 * Provides a growable array of TObject pointers in a vector of capacity_ slots, count_ of them in
 * use. A list that owns its items deletes them in FreeAll and in its destructor. TSortedObjectList
 * routes Add and Insert through Find, a binary search over the keys that subclasses supply through
 * KeyOf and Compare, and applies the TDuplicates rule to equal keys. Its IndexOf searches by key,
 * so Neighbour calls the base IndexOf to find the item by identity.
 */
#include "zip/ZipLists.h"

#include <cxxabi.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace stowlark {

std::string TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangled text is allocated with malloc and freed below. When demangling fails, the
    // mangled name is used.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    const auto colon = name.rfind("::");
    // For example, "stowlark::TSortedZip" gives "TSortedZip".
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

TObjectList::~TObjectList() {
    FreeAll();
}

void TObjectList::IndexError(int32_t value) const {
    char text[64];
    std::snprintf(text, sizeof text, "List index out of bounds (%d)", value);
    throw EListError(text);
}

void TObjectList::Grow() {
    // Capacity goes 0→4→8→16 and then grows by 16: 32, 48, and so on up to 65520.
    const int32_t step = capacity_ <= 4 ? 4 : capacity_ <= 8 ? 8 : 16;
    SetCapacity(capacity_ + step);
}

TObject* TObjectList::GetItem(int32_t index) const {
    if (index < 0 || index >= count_) IndexError(index);
    return items_[index];
}

void TObjectList::InsertAt(int32_t index, TObject* item) {
    if (count_ == capacity_) Grow();
    // The capacity check above guarantees that slot count_ exists for the shift.
    std::copy_backward(items_.begin() + index, items_.begin() + count_,
                       items_.begin() + count_ + 1);
    items_[index] = item;
    ++count_;
}

int32_t TObjectList::Add(TObject* item) {
    const int32_t index = count_;
    InsertAt(index, item);
    return index;
}

void TObjectList::Insert(int32_t index, TObject* item) {
    // An index equal to count_ appends the item.
    if (index < 0 || index > count_) IndexError(index);
    InsertAt(index, item);
}

void TObjectList::PutItem(int32_t index, TObject* item) {
    if (index < 0 || index >= count_) IndexError(index);
    items_[index] = item;
}

int32_t TObjectList::IndexOf(TObject* item) const {
    for (int32_t i = 0; i < count_; ++i)
        if (items_[i] == item) return i;
    return -1;
}

void TObjectList::Clear() {
    // The count drops first, so SetCapacity(0) passes its check against count_.
    SetCount(0);
    SetCapacity(0);
}

void TObjectList::FreeItem(TObject* item) {
    if (OwnsItems) delete item;
}

void TObjectList::FreeAll() {
    for (int32_t i = 0; i < count_; ++i) FreeItem(items_[i]);
    Clear();
}

TObject* TObjectList::Neighbour(TObject* item, int direction) const {
    if (!item) return direction == 0 ? LastItem() : FirstItem();
    // Searches by pointer identity even in a sorted list, whose own IndexOf would search by key.
    const int32_t index = TObjectList::IndexOf(item);
    if (index < 0) throw EListError("tObject " + item->ClassName() + " not in item list");
    const int32_t next = direction == 0 ? index - 1 : index + 1;
    return next >= 0 && next < count_ ? items_[next] : nullptr;
}

void TObjectList::SetCapacity(int32_t newCapacity) {
    if (newCapacity == capacity_) return;
    // Shrinking below the items held is refused with an index error.
    if (newCapacity < count_ || newCapacity > MaxListSize) IndexError(newCapacity);
    // The slots live in a vector that grows geometrically underneath, so that the small
    // growth steps of the capacity do not copy the whole block each time.
    if (newCapacity == 0) {
        items_.clear();
        items_.shrink_to_fit();
    } else {
        items_.resize(static_cast<size_t>(newCapacity));  // throws before anything changes
    }
    capacity_ = newCapacity;
}

void TObjectList::SetCount(int32_t newCount) {
    if (newCount < 0 || newCount > MaxListSize) IndexError(newCount);
    if (newCount > capacity_) SetCapacity(newCount);
    // New slots read as null. Lowering the count drops the references without freeing them.
    for (int32_t i = count_; i < newCount; ++i) items_[i] = nullptr;
    count_ = newCount;
}

bool TSortedObjectList::Find(const TObject* key, int32_t& index) const {
    int32_t low = 0;
    int32_t high = Count() - 1;
    // Items often come in their order (a walk gives names sorted): a key past the last one
    // needs no search.
    if (high >= 0 && Compare(KeyOf(GetItem(high)), key) < 0) {
        index = Count();
        return false;
    }
    bool found = false;
    while (low <= high) {
        const int32_t middle = static_cast<int32_t>(static_cast<uint32_t>(low + high) >> 1);
        const int c = Compare(KeyOf(GetItem(middle)), key);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                found = true;
                // Under dupAccept the search keeps going left and ends at the first equal key. For
                // keys [1,3,3,5] and key 3, it ends with low = 1.
                if (Duplicates != dupAccept) low = middle;
            }
        }
    }
    index = low;
    return found;
}

int32_t TSortedObjectList::InsertSorted(TObject* item) {
    int32_t index = 0;
    if (Find(KeyOf(item), index)) {
        // The list does not take the item, so the caller still owns it.
        if (Duplicates == dupIgnore) return -1;
        if (Duplicates == dupError) throw EListError("Duplicate Object index");
    }
    InsertAt(index, item);
    return index;
}

void TSortedObjectList::Insert(int32_t, TObject* item) {
    InsertSorted(item);
}

int32_t TSortedObjectList::Add(TObject* item) {
    return InsertSorted(item);
}

int32_t TSortedObjectList::IndexOf(TObject* item) const {
    int32_t index = 0;
    return Find(KeyOf(item), index) ? index : -1;
}

void TSortedObjectList::PutItem(int32_t, TObject*) {
    // Replacing an item in place could break the order, so this always throws.
    throw EListError("Cannot <Put> an Object in a sorted list!");
}

}  // namespace stowlark
