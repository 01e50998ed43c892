// The Qt widget embedded in the host's native view. It is a top-level window of its own
// with a native view; when the handle it is given is a view, the widget's native view
// becomes a subview of it, and the widget removes it again when it is destroyed. A handle
// that is not a view gives a widget that is attached to nothing.
#pragma once

#include "platform/appkit/native_view.h"
#include "ui/widgets/style/dpi_capable.h"

#include <QWidget>

namespace brelka {

class ZkMacNativeWidget : public QWidget {
public:
    explicit ZkMacNativeWidget(void* hostView, QWidget* parent = nullptr);
    ~ZkMacNativeWidget() override;

    platform::appkit::NativeView& nativeView() { return nativeView_; }
    // True while the widget's native view is a subview of the host's view.
    bool attached() const { return nativeView_.superview() != nullptr; }

private:
    platform::appkit::NativeView nativeView_;
};

// A widget class with the per-screen scaling mix-in: the widget is built first, then the
// mix-in for it; the mix-in goes first at destruction.
template <class Widget, class Argument>
class DPICapableWidget : public Widget, public DPICapable {
public:
    explicit DPICapableWidget(Argument argument) : Widget(argument), DPICapable(this) {}
};

// The host widget: the last-resort parent of the editor window and of the dialogs.
using HostWidget = DPICapableWidget<ZkMacNativeWidget, void*>;

}  // namespace brelka
