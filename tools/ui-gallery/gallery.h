// The screenshot gallery: named scenes of the interface, each a widget that the gallery
// renders into one PNG per theme and scale. Scenes register themselves with a static
// GalleryScene; later parts of the interface add files of scenes.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace brelka::gallery {

struct Scene {
    QString name;
    // The widget to render, laid out and sized; not yet shown.
    std::function<std::unique_ptr<QWidget>()> create;
};

const std::vector<Scene>& scenes();

class GalleryScene {
public:
    GalleryScene(const char* name, std::function<std::unique_ptr<QWidget>()> create);
};

}  // namespace brelka::gallery
