// The folder field and the file-name field, empty (the prompt, not ready) and filled, as
// the preferences dialog and the pages show them, under the current theme.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/samples.h"

#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

std::unique_ptr<QWidget> folderFields() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    root->setFocusPolicy(Qt::StrongFocus);
    samples::addFolderFields(new QVBoxLayout(root.get()));
    root->resize(300, root->sizeHint().height());
    return root;
}

const GalleryScene scene("folder_fields", folderFields);

}  // namespace
}  // namespace brelka::gallery
