// ProfileControlsPanel: the base of the small panels that sit inside the scroll areas of the
// noise-profile side panels (device name and mode, statistics, equalizer). A widget that
// rebuilds its icons with the screen's ratio; the subclasses build their contents from a
// form.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QWidget>

namespace brelka {

class ProfileControlsPanel : public QWidget, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    explicit ProfileControlsPanel(QWidget* parent = nullptr);
};

}  // namespace brelka
