#include "ui/common/editor_window_info.h"

#include "engine/core/user_filter_parameters.h"

#include <QCoreApplication>

namespace brelka {

const UserFilterParameters& NoEditorWindowInfo::currentFilterSettings() const {
    return factoryDefaultSettings();
}

QString NoEditorWindowInfo::previewViewerModeName() const {
    // The editor page's context, so that the name reads as it does in the editor.
    return QCoreApplication::translate("CommonEditorPage", "Normal");
}

}  // namespace brelka
