// Stand-in for the system's native views: a view has a superview and subviews, and any
// handle can be asked whether it is a live view (the answer comes from a table of the views
// that exist, so a handle of another kind is never dereferenced). The view tree is guarded
// by one lock, so the calls are safe from any thread; the tree itself is meant for the main
// thread, as on the system.
#pragma once

#include <cstddef>
#include <vector>

namespace platform::appkit {

class NativeView {
public:
    NativeView();
    // Leaves the superview and lets the subviews go (they then have no superview).
    ~NativeView();
    NativeView(const NativeView&) = delete;
    NativeView& operator=(const NativeView&) = delete;

    // Adds the view at the end of the subviews, taking it out of its former superview.
    // Adding a view to itself or to one of its own subviews does nothing.
    void addSubview(NativeView* view);
    void removeFromSuperview();

    NativeView* superview() const;
    std::vector<NativeView*> subviews() const;
};

// True when `handle` is a view that exists now.
bool isView(const void* handle);

// A window with its content view, as the host shows it.
class NativeWindow {
public:
    NativeView& contentView() { return contentView_; }

private:
    NativeView contentView_;
};

}  // namespace platform::appkit
