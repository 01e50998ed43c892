// The folder field and the file-name field, empty (the prompt, not ready) and filled, as
// the preferences dialog and the pages show them, under the current theme.
#include "tools/ui-gallery/gallery.h"

#include "ui/widgets/controls/dir_edit.h"
#include "ui/widgets/controls/file_name_edit_with_popup.h"

#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

std::unique_ptr<QWidget> folderFields() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    root->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(root.get());
    layout->addWidget(new DirEdit);
    auto* filled = new DirEdit;
    filled->setDir(QStringLiteral("/data/Profiles"));
    layout->addWidget(filled);
    auto* notReady = new FileNameEditWithPopup;
    notReady->setExtension(QStringLiteral("dnp"));
    notReady->setNotReadyText(QStringLiteral("profile not ready"));
    layout->addWidget(notReady);
    auto* file = new FileNameEditWithPopup;
    file->setExtension(QStringLiteral("dnp"));
    file->setFile(QStringLiteral("/data/Profiles/Camera.dnp"), false, true);
    layout->addWidget(file);
    root->resize(300, root->sizeHint().height());
    return root;
}

const GalleryScene scene("folder_fields", folderFields);

}  // namespace
}  // namespace brelka::gallery
