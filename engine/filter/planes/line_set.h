// Directional line sets: for one plane size and one angle, the cut of the plane into
// parallel digital lines, so that averaging can follow an edge instead of crossing it.
//
// Every line is a copy of one prototype line shifted to its own start index; sample i of
// line k lies at lines[k].start + sampleOffset[i], and only the samples firstSample to
// firstSample + count - 1 lie inside the plane. The lines of a set visit every pixel of
// the plane exactly once. Angles near 0 and pi/2 give plain row and column sets, which
// carry no line table: the box filters walk rows or columns directly.
#pragma once

#include <array>
#include <cstdint>

namespace brelka {

struct LineSetLine {
    int32_t start = 0;        // linear index of the prototype's origin (may lie outside the plane)
    int32_t firstSample = 0;  // first prototype sample inside the plane
    int32_t count = 0;        // number of consecutive inside samples
};

struct LineSet {
    static constexpr int kMaxSamples = 512;
    static constexpr int kMaxLines = 1024;

    int64_t sampleCount = 0;  // samples of the prototype line
    std::array<uint32_t, kMaxSamples> sampleOffset{};
    std::array<LineSetLine, kMaxLines> lines{};
    int64_t lineCount = 0;
    int64_t width = 0;
    int64_t height = 0;
    float angle = 0.0f;        // radians, 0 to pi
    uint8_t isHorizontal = 0;  // the set stands for plain rows
    uint8_t isVertical = 0;    // the set stands for plain columns
    int32_t stepsAlongX = 0;   // 1: samples advance one column each; 0: one row each
};

// Fills `set` for a width x height plane and the angle in radians (0 to pi; angles above
// pi/2 give the mirrored set). Answers tan of the angle folded into [0, pi/2], or 0.01 for
// a plain row or column set. A line table that would exceed 512 samples per line or 1024
// lines, or an angle outside [0, pi], is reported and throws EngineError.
float buildLineSet(LineSet& set, int64_t width, int64_t height, float angle);

// Clears the set's angle and size, then builds it.
float resetAndBuildLineSet(LineSet& set, int64_t width, int64_t height, float angle);

}  // namespace brelka
