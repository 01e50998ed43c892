/*
 * Copies a selected rectangle out of a task's working frame and puts the copy through two separate
 * tests: the engine's sample check, whose verdicts are reordered and named by colour model, and
 * the clipped share of red, green and blue. The done flag goes up after both have run, so the
 * other results describe the current area only while it is set.
 */
#include "host/tasks/profile_area_check.h"

#include "engine/profile/building/sample_area.h"
#include "engine/profile/colour_model_table.h"
#include "host/tasks/zk_task.h"

namespace brelka {

ProfileAreaCheck::ProfileAreaCheck() : areaImage(std::make_unique<Image>()) {}

ProfileAreaCheck::~ProfileAreaCheck() = default;

void ProfileAreaCheck::reset() {
    done = false;
    areaImage->Release();
}

void ProfileAreaCheck::check(const ProfileArea& newArea, ZkTask& task) {
    area = newArea;
    done = false;
    areaImage->Release();
    failingChannels.clear();
    highChannels.clear();
    const Image* frame = task.workingImage();
    // The corners are inclusive, so x2 equal to the width already lies outside: in a frame 1920
    // wide the last valid x2 is 1919.
    if (frame == nullptr || !frame->allocated() || area.empty() || area.x1 < 0 || area.y1 < 0 ||
        area.x2 >= frame->width() || area.y2 >= frame->height())
        return;
    if (!frame->CropConvert(area.x1, area.y1, area.width(), area.height(), *areaImage, frame->bitDepth())) return;

    // The engine answers by channel name in the order Y, Cb, Cr; the table goes Y, Cr, Cb.
    uint8_t y = 1, cb = 1, cr = 1;
    checkSampleArea(task.filterInstance(), *areaImage, &y, &cb, &cr, &score, nullptr);
    passed[0] = y != 0;
    passed[1] = cr != 0;
    passed[2] = cb != 0;
    const ColourModelNames& names = colourModelNames(task.currentProfile().profile.noiseModel.channelMode);
    for (int c = 0; c < 3; ++c)
        if (!passed[c]) failingChannels << QString::fromLatin1(names.channels[static_cast<size_t>(c)].shortName);

    const std::array<float, 3> clipped = sampleClippedFractions(*areaImage);
    static const char* const kHigh[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        measures[c] = clipped[static_cast<size_t>(c)];
        if (measures[c] > kClippedChannelShare) highChannels << QString::fromLatin1(kHigh[c]);
    }
    done = true;
}

}  // namespace brelka
