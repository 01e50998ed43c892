#include "ui/common/file_dialogs.h"

#include "ui/common/hooks.h"

namespace brelka {

QString openFileDialog(QWidget* parent, const QString& caption, const QString& folder,
                       const QString& filter, QString* selectedFilter,
                       QFileDialog::Options options) {
    return uiHooks().openFileName({parent, caption, folder, filter, selectedFilter, options}).trimmed();
}

QString saveFileDialog(QWidget* parent, const QString& caption, const QString& folder,
                       const QString& filter, QString* selectedFilter,
                       QFileDialog::Options options) {
    return uiHooks().saveFileName({parent, caption, folder, filter, selectedFilter, options}).trimmed();
}

}  // namespace brelka
