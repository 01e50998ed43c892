// The two page views over the generated test frame: the filter-settings page's view with a
// selection that shows a processed preview and its "Filtered" label, and the noise-profile
// page's view with a sample selection, its warnings and info icons, the expand icon and the
// main-sample outline.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/gallery_frames.h"

#include "engine/core/image.h"
#include "ui/widgets/views/preview_page_view.h"
#include "ui/widgets/views/profile_page_view.h"

#include <QHBoxLayout>

#include <cstdint>
#include <cstring>
#include <memory>

namespace brelka::gallery {
namespace {

// Puts the preview view and the profile view side by side over one test frame, each set up in the
// constructor with two selection styles, a selection and its own overlays. selectionStyle packs
// the style values that both views take. The source frame and the cropped preview belong to the
// scene and the views receive raw pointers, so the destructor removes the views before the images
// go.
SelectionStyle selectionStyle(QSize limit, QColor colour, int width, bool framed, QColor frame) {
    SelectionStyle s;
    s.sizeLimit = limit;
    s.penWidth = width;
    s.penColor = colour;
    s.frameVisible = framed;
    s.frameColor = frame;
    return s;
}

class PageViewsScene : public QWidget {
public:
    PageViewsScene() : frame(makeTestFrame()) {
        setObjectName(QStringLiteral("editorWidget"));
        setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QHBoxLayout(this);

        previewView = new PreviewPageView(this, 2, true, false);
        previewView->setFixedSize(380, 290);
        layout->addWidget(previewView);
        previewView->addSelectionStyle(selectionStyle(QSize(47, 47), QColor(240, 240, 0), 1, false, QColor()));
        // The styles differ in size limit: the selection below is over the 47 of the first and
        // within the 800 of this one.
        previewView->addSelectionStyle(selectionStyle(QSize(800, 800), QColor(240, 240, 0), 2, true, QColor(60, 60, 0)));
        previewView->setSrcImage(frame.get(), nullptr, QRect(), false);
        previewView->setCaptions(QStringLiteral("Preview Area"), QStringLiteral("Filtered"));
        // A QRect made from two points includes both corners, so this is 160 x 110: 259 - 100 + 1
        // by 189 - 80 + 1.
        const QRect area(QPoint(100, 80), QPoint(259, 189));
        previewView->setSelectionRect(area);
        const std::unique_ptr<Image> processed = makeProcessedCopy(*frame);
        // The full processed copy ends with the constructor; the crop is a member because the view
        // needs it for longer.
        preview = crop(*processed, area);
        // The same rectangle serves as selection, crop and preview position; changing one alone
        // would put the filtered pixels in the wrong place.
        previewView->setPreviewImages(preview.get(), nullptr, nullptr, nullptr, area);

        profileView = new ProfilePageView(this, 1, true, false);
        profileView->setFixedSize(380, 290);
        layout->addWidget(profileView);
        profileView->addSelectionStyle(selectionStyle(QSize(15, 15), QColor(255, 60, 60), 1, false, QColor()));
        profileView->addSelectionStyle(selectionStyle(QSize(800, 800), QColor(255, 200, 40), 2, true, QColor(20, 20, 20)));
        profileView->setSrcImage(frame.get(), nullptr, QRect(), false);
        profileView->setPutSize(QSize(192, 192));
        profileView->setMainSampleColor(QColor(60, 200, 255));
        profileView->setMainSampleFrameColor(QColor(0, 60, 90));
        // Covers x 250 to 319 and y 180 to 229, clear of the selection set below, so both outlines
        // can be seen.
        profileView->setMainSample(QRect(250, 180, 70, 50), true);
        profileView->setShowMainSample(true);
        profileView->setSelectionRect(QRect(60, 40, 120, 80));
        profileView->setWarnings({QStringLiteral("Y"), QStringLiteral("Cr")}, {QStringLiteral("Cb")});
        // Fixed text, not computed: it has to be edited together with the 120 x 80 selection
        // above.
        profileView->setSampleNote(QStringLiteral("120 x 80"));
    }

    // Children deleted by the QWidget destructor would outlive frame and preview, which are
    // members, so the views go here.
    ~PageViewsScene() override {
        delete previewView;
        delete profileView;
    }

private:
    std::unique_ptr<Image> frame;
    std::unique_ptr<Image> preview;
    PreviewPageView* previewView = nullptr;
    ProfilePageView* profileView = nullptr;
};

const GalleryScene pageViews("page views", [] { return std::unique_ptr<QWidget>(new PageViewsScene); });

}  // namespace
}  // namespace brelka::gallery
