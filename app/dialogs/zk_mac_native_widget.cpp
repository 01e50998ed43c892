/*
 * Ties the widget's native view to the host's view for the widget's lifetime.
 */
#include "app/dialogs/zk_mac_native_widget.h"

namespace brelka {

ZkMacNativeWidget::ZkMacNativeWidget(void* hostView, QWidget* parent) : QWidget(parent, Qt::Window) {
    if (platform::appkit::isView(hostView)) {
        static_cast<platform::appkit::NativeView*>(hostView)->addSubview(&nativeView_);
    }
}

// Detaches before the member view itself is destroyed.
ZkMacNativeWidget::~ZkMacNativeWidget() { nativeView_.removeFromSuperview(); }

}  // namespace brelka
