/*
 * Constructs the widget base and hands the widget to DPICapable.
 */
#include "ui/pages/profile_controls_panel.h"

namespace brelka {

ProfileControlsPanel::ProfileControlsPanel(QWidget* parent) : QWidget(parent), DPICapable(this) {}

}  // namespace brelka
