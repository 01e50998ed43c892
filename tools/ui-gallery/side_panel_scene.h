// The "side panel" scene, built only with the side panel's row builders: a collapsible group
// with a nested collapsible group, slider rows with and without "off" at zero, a labelled
// slider with captions, a flat panel with a header check box holding a combo row and a note
// with an icon, separators, a spacer and a check box row. Some rows differ from their
// defaults, so their reset buttons and their groups' buttons show. A second scene shows the
// context menu of the outer group open over the panel. The widget tests compare
// the scene with a reviewed picture, so the gallery and the tests share this one builder.
#pragma once

#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"

#include "ui/common/hooks.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace brelka::gallery {

// The panel and the rows the scene changes or that callers want to reach.
struct SidePanelScene {
    std::unique_ptr<QWidget> root;
    SidePanelScrollArea* panel = nullptr;
    CollapsibleGroupBox* outer = nullptr;
    CollapsibleGroupBox* inner = nullptr;
    FlatPanelGroupBox* flat = nullptr;
};

// The defaults behind the scene's translators; they outlive every scene.
struct SidePanelSceneDefaults {
    float luminance = 30.0f;
    float chroma = 0.0f;
    float threshold = 12.0f;
    float radius = 2.0f;
    bool details = true;
    bool keepGrain = true;
    int quality = 1;
    bool sharpen = true;
    int method = 1;
    bool showMask = false;
};

inline SidePanelSceneDefaults& sidePanelSceneDefaults() {
    static SidePanelSceneDefaults defaults;
    return defaults;
}

inline SidePanelScene buildSidePanelScene() {
    SidePanelSceneDefaults& d = sidePanelSceneDefaults();
    static ParamTranslator<int, int> methodTranslator(&d.method);

    SidePanelScene scene;
    scene.root = std::make_unique<QWidget>();
    scene.root->setObjectName(QStringLiteral("editorWidget"));
    scene.root->setAttribute(Qt::WA_StyledBackground);
    auto* panel = new SidePanelScrollArea(scene.root.get());
    scene.panel = panel;
    panel->setFrameShape(QFrame::NoFrame);
    panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setFixedWidth(SidePanelScrollArea::kPanelWidth);
    panel->setWidget(content);

    const int groupFlags = SidePanelGroupBox::TitleBold | SidePanelGroupBox::TitleCollapses |
                           SidePanelGroupBox::HeaderIcon | SidePanelGroupBox::ResetButton;
    const int rowFlags = SidePanelScrollArea::ResetButton;
    panel->addCollapsibleGroupBox(content, &scene.outer, QStringLiteral("Noise Reduction"),
                                  QStringLiteral("Temporal and spatial filtering"), groupFlags, nullptr, 2);
    PreciseSlider* luminance = nullptr;
    panel->addSlider(scene.outer, nullptr, QStringLiteral("Luminance"), nullptr, QStringLiteral("ChannelY.png"), 0.0f,
                     100.0f, QStringLiteral("Luma noise"), &luminance, QStringLiteral("Luma noise level"), 0, 100, 1,
                     10, &d.luminance, QStringLiteral("Luminance"), nullptr, QString(),
                     rowFlags | SidePanelScrollArea::PercentSuffix, 4, 0);
    panel->addSlider(scene.outer, nullptr, QStringLiteral("Chroma"), nullptr, QStringLiteral("ChannelCr.png"), 0.0f,
                     100.0f, QStringLiteral("Colour noise"), nullptr, QStringLiteral("Colour noise level"), 0, 100,
                     5, 10, &d.chroma, QStringLiteral("Chroma"), nullptr, QString(),
                     rowFlags | SidePanelScrollArea::ZeroIsOff, 0, 0);
    panel->addCollapsibleGroupBox(scene.outer, &scene.inner, QStringLiteral("Fine Details"),
                                  QStringLiteral("Details kept from the source"),
                                  SidePanelGroupBox::TitleCollapses | SidePanelGroupBox::HeaderIcon |
                                      SidePanelGroupBox::HeaderCheckBox | SidePanelGroupBox::ResetButton,
                                  &d.details, 0);
    PreciseSlider* threshold = nullptr;
    panel->addSlider(scene.inner, nullptr, QStringLiteral("Threshold"), nullptr, QString(), 0.0f, 50.0f, QString(),
                     &threshold, QStringLiteral("Detail threshold"), 0, 50, 1, 5, &d.threshold,
                     QStringLiteral("Threshold"), nullptr, QStringLiteral("Detail threshold"),
                     rowFlags | SidePanelScrollArea::HelpIcon, 2, 0);
    PreciseSlider* radius = nullptr;
    panel->addSlider(scene.inner, nullptr, QStringLiteral("Radius"), nullptr, QString(), 0.0f, 8.0f, QString(),
                     &radius, QStringLiteral("Detail radius"), 0, 8, 1, 1, &d.radius, QStringLiteral("Radius"),
                     nullptr, QString(), rowFlags, 0, 0);
    panel->addCheckBox(scene.inner, nullptr, nullptr, nullptr, &d.keepGrain, QStringLiteral("Keep Grain"),
                       QStringLiteral("Leave the film grain"), 2, 0);
    static const QString qualityTexts[] = {QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High")};
    LabeledSlider* quality = nullptr;
    panel->addLabeledSlider(scene.outer, QStringLiteral("Quality"), QStringLiteral("Motion search quality"), &quality,
                            qualityTexts, nullptr, nullptr, 0, 2, &d.quality, QStringLiteral("Faster"),
                            QStringLiteral("Better"), QStringLiteral("Quality"), 2, 0, true, false, false);
    panel->addSeparator(content, 4);
    panel->addFlatPanelGroupBox(content, &scene.flat, QStringLiteral("Sharpening"),
                                QStringLiteral("Sharpening after filtering"), QStringLiteral("Sharpen the result"),
                                SidePanelGroupBox::TitleBold | SidePanelGroupBox::HeaderCheckBox |
                                    SidePanelGroupBox::ResetButton,
                                &d.sharpen, 0);
    static const int methodCodes[] = {0, 1, 2};
    static const QString methodTexts[] = {QStringLiteral("Soft"), QStringLiteral("Standard"),
                                          QStringLiteral("Strong")};
    ZkComboBox* method = nullptr;
    panel->addComboBox(scene.flat, QStringLiteral("Method"), QStringLiteral("Sharpening method"), &method, nullptr,
                       methodCodes, methodTexts, 3, &methodTranslator, QStringLiteral("Method"), 4, 0);
    panel->addNote(scene.flat, nullptr, QStringLiteral("Strong sharpening\nshows the noise again."),
                   QStringLiteral("NoteInfo.png"), 4, 0);
    panel->addSpacer(content, 0);
    panel->addSeparator(content, 0);
    panel->addCheckBox(content, nullptr, nullptr, nullptr, &d.showMask, QStringLiteral("Show Mask"),
                       QStringLiteral("Tint the filtered areas"), 4, 0);

    // Changed rows: their buttons and their groups' buttons show.
    luminance->setFloatValue(45.0f);
    threshold->setFloatValue(20.0f);
    radius->setFloatValue(4.0f);
    method->setCurrentActionCode(2, -1);
    panel->onDefaultsChanged();

    panel->setFixedSize(SidePanelScrollArea::kPanelWidth, content->height() + 4);
    panel->move(0, 0);
    scene.root->setFixedSize(panel->size());
    return scene;
}

// The scene with the context menu of the outer group open at its title: the menu runs
// through the menu hook, which takes its picture instead of running it.
inline SidePanelScene buildSidePanelMenuScene() {
    SidePanelScene scene = buildSidePanelScene();
    scene.outer->setCollapsed(true);
    scene.outer->setCollapsed(false);
    scene.inner->setCollapsed(true);
    // The menu's expand and collapse items need shown groups.
    scene.root->show();
    QPixmap menuPicture;
    {
        UiHooks hooks = uiHooks();
        hooks.runMenu = [&menuPicture](QMenu* menu, const QPoint&) -> QAction* {
            menu->ensurePolished();
            menu->adjustSize();
            menuPicture = menu->grab();
            return nullptr;
        };
        const ScopedUiHooks scoped(std::move(hooks));
        const QPoint at(60, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, scene.outer->mapToGlobal(at));
        scene.panel->showContextMenu(scene.outer, &event);
    }
    auto* menu = new QLabel(scene.root.get());
    menu->setPixmap(menuPicture);
    const QSize menuSize = menuPicture.size() / menuPicture.devicePixelRatio();
    menu->setFixedSize(menuSize);
    const QPoint at = scene.outer->mapTo(scene.root.get(), QPoint(60, 10));
    menu->move(at);
    menu->show();
    scene.root->setFixedSize(std::max(scene.root->width(), at.x() + menuSize.width()),
                             std::max(scene.root->height(), at.y() + menuSize.height()));
    return scene;
}

}  // namespace brelka::gallery
