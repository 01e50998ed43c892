// Labels and lines under the current theme: the five link colour families, an editable
// number, a percentage bar, separator lines, a flat group box and the mode comment.
#include "tools/ui-gallery/gallery.h"

#include "ui/widgets/controls/flat_group_box.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/mode_comment_label.h"
#include "ui/widgets/controls/separator_lines.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

// Stacks samples of labels, lines and flat group boxes in one column, from the link colours down
// to the mode comment. Variants of a kind stand next to one another: enabled beside disabled,
// sunken above raised, titled above untitled. Widgets are created without a parent and are adopted
// by the layout they join, and the root's height is read once the column is complete.
std::unique_ptr<QWidget> labels() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(root.get());
    // The position in this array is also the number cast to ColorsSetT below, so the captions must
    // stay in the order of that enumeration's values 0 to 4.
    const char* families[] = {"Default", "Default link", "Url", "Highlight", "Menu title"};
    for (int set = 0; set <= 4; ++set) {
        auto* row = new QHBoxLayout;
        for (bool enabled : {true, false}) {
            auto* link = new LinkLabel;
            link->setText(QLatin1String(families[set]));
            link->setColorsSet(LinkLabel::ColorsSetT(set));
            link->setEnabled(enabled);
            row->addWidget(link);
        }
        layout->addLayout(row);
    }
    auto* bold = new LinkLabel;
    bold->setText(QStringLiteral("Bold and underlined"));
    bold->setBold(true);
    bold->setUnderlined(true);
    layout->addWidget(bold);
    auto* editable = new EditableLabel;
    // Runs from 0 to 100 in steps of 5 with a percent sign; the 35 set next lies on a step.
    editable->setRange(0, 100, 5, QLatin1Char('%'));
    editable->setValue(35);
    auto* signedValue = new EditableLabel;
    // The range goes below zero, and a null character is passed where the other label has its
    // percent sign.
    signedValue->setRange(-10, 10, 1, QChar());
    signedValue->setValue(5);
    auto* numbers = new QHBoxLayout;
    numbers->addWidget(editable);
    numbers->addWidget(signedValue);
    layout->addLayout(numbers);
    // Covers both ends and a value between them: an empty bar, a partly filled one and a full one.
    for (int percent : {0, 60, 100}) {
        auto* bar = new PercentLabel;
        bar->setPercent(percent);
        bar->setFrameShape(QFrame::StyledPanel);
        bar->setFrameShadow(QFrame::Sunken);
        layout->addWidget(bar);
    }
    // No shadow is set here, so this line shows the class's own default, while the one below is
    // switched to raised.
    auto* sunken = new HorizontalLine;
    sunken->setFixedHeight(4);
    auto* raised = new HorizontalLine;
    raised->setFrameShadow(QFrame::Raised);
    raised->setFixedHeight(4);
    layout->addWidget(sunken);
    layout->addWidget(raised);
    auto* verticals = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* line = new VerticalLine;
        line->setFixedSize(4, 24);
        verticals->addWidget(line);
    }
    // Keeps the three fixed-size lines together at the left instead of spreading them over the
    // row.
    verticals->addStretch();
    layout->addLayout(verticals);
    auto* group = new FlatGroupBox;
    group->setTitle(QStringLiteral("Flat group"));
    (new QVBoxLayout(group))->addWidget(new QLabel(QStringLiteral("Contents")));
    auto* disabledGroup = new FlatGroupBox;
    disabledGroup->setTitle(QStringLiteral("Disabled flat group"));
    (new QVBoxLayout(disabledGroup))->addWidget(new QLabel(QStringLiteral("Contents")));
    // Disabling the group also disables the label inside it, so the title and the contents are
    // both shown in the disabled state.
    disabledGroup->setEnabled(false);
    auto* untitled = new FlatGroupBox;
    (new QVBoxLayout(untitled))->addWidget(new QLabel(QStringLiteral("Without a title")));
    layout->addWidget(group);
    layout->addWidget(disabledGroup);
    layout->addWidget(untitled);
    layout->addWidget(new ModeCommentLabel);
    // The width is fixed at 300 and the height follows the contents, so the hint is taken after
    // the last widget is added.
    root->resize(300, root->sizeHint().height());
    return root;
}

const GalleryScene scene("labels", labels);

}  // namespace
}  // namespace brelka::gallery
