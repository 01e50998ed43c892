// ProfileAreaCheck: judges the area the user selects on the task's working frame for a
// noise profile, so that the noise-profile page can name the channels that make it
// unsuitable (in the current profile's colour model) and those clipped over a third of it.
//
//   ProfileAreaCheck check;
//   check.check({x1, y1, x2, y2}, task);
//   if (check.done && !check.failingChannels.isEmpty()) ...
#pragma once

#include "engine/core/image.h"
#include "host/tasks/zq_thread.h"

#include <QStringList>

#include <memory>

namespace brelka {

class ZkTask;

struct ProfileAreaCheck {
    ProfileAreaCheck();
    ~ProfileAreaCheck();
    ProfileAreaCheck(const ProfileAreaCheck&) = delete;
    ProfileAreaCheck& operator=(const ProfileAreaCheck&) = delete;

    // Not done, and the area image's pixels freed.
    void reset();
    // Copies the area (inclusive corners) out of the task's working frame and tests it with
    // the task's engine filter object. An area not inside the frame leaves done false and
    // both lists empty.
    void check(const ProfileArea& area, ZkTask& task);

    ProfileArea area;
    std::unique_ptr<Image> areaImage;
    // By channel of the colour model: luma (or red), Cr (or green), Cb (or blue).
    bool passed[3] = {true, true, true};
    float score = 0.0f;
    // The clipped fraction of red, green and blue.
    float measures[3] = {0.0f, 0.0f, 0.0f};
    QStringList failingChannels;
    QStringList highChannels;
    bool done = false;
};

}  // namespace brelka
