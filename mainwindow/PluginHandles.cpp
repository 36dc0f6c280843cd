#include "mainwindow/PluginHandles.h"

#include <unordered_map>

#include <QPointer>

namespace stowlark {

namespace {

struct Registry {
    std::unordered_map<QObject*, uintptr_t> handles;
    std::unordered_map<uintptr_t, QPointer<QObject>> objects;
    uintptr_t last = 0;
};

// Used from the main thread only; kept until the program ends, since objects may be
// destroyed during static destruction.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

uintptr_t PluginHandleOf(QObject* object) {
    if (!object) return 0;
    Registry& r = TheRegistry();
    if (auto found = r.handles.find(object); found != r.handles.end()) return found->second;
    const uintptr_t handle = ++r.last;
    r.handles.emplace(object, handle);
    r.objects.emplace(handle, object);
    // A later object at the same address is another object: it gets a new identifier.
    QObject::connect(object, &QObject::destroyed, [handle](QObject* gone) {
        Registry& reg = TheRegistry();
        reg.handles.erase(gone);
        reg.objects.erase(handle);
    });
    return handle;
}

QObject* PluginObjectOf(uintptr_t handle) {
    if (handle == 0) return nullptr;
    const Registry& r = TheRegistry();
    const auto found = r.objects.find(handle);
    return found == r.objects.end() ? nullptr : found->second.data();
}

}  // namespace stowlark
