#include "platform/appkit/native_view.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace platform::appkit {
namespace {

struct Node {
    NativeView* superview = nullptr;
    std::vector<NativeView*> subviews;
};

struct ViewTable {
    std::mutex mutex;
    std::map<const void*, Node> views;
};

ViewTable& table() {
    static ViewTable instance;
    return instance;
}

void detachLocked(ViewTable& t, NativeView* view) {
    Node& node = t.views.at(view);
    if (node.superview == nullptr) return;
    auto& siblings = t.views.at(node.superview).subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), view), siblings.end());
    node.superview = nullptr;
}

}  // namespace

NativeView::NativeView() {
    ViewTable& t = table();
    std::lock_guard lock(t.mutex);
    t.views.emplace(this, Node());
}

NativeView::~NativeView() {
    ViewTable& t = table();
    std::lock_guard lock(t.mutex);
    detachLocked(t, this);
    for (NativeView* child : t.views.at(this).subviews) t.views.at(child).superview = nullptr;
    t.views.erase(this);
}

void NativeView::addSubview(NativeView* view) {
    ViewTable& t = table();
    std::lock_guard lock(t.mutex);
    if (view == nullptr || t.views.count(view) == 0) return;
    for (NativeView* up = this; up != nullptr; up = t.views.at(up).superview) {
        if (up == view) return;
    }
    detachLocked(t, view);
    t.views.at(view).superview = this;
    t.views.at(this).subviews.push_back(view);
}

void NativeView::removeFromSuperview() {
    ViewTable& t = table();
    std::lock_guard lock(t.mutex);
    detachLocked(t, this);
}

NativeView* NativeView::superview() const {
    ViewTable& t = table();
    std::lock_guard lock(t.mutex);
    return t.views.at(this).superview;
}

std::vector<NativeView*> NativeView::subviews() const {
    ViewTable& t = table();
    std::lock_guard lock(t.mutex);
    return t.views.at(this).subviews;
}

bool isView(const void* handle) {
    if (handle == nullptr) return false;
    ViewTable& t = table();
    std::lock_guard lock(t.mutex);
    return t.views.count(handle) != 0;
}

}  // namespace platform::appkit
