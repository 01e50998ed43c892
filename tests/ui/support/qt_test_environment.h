// The Qt widget tests' main: a GoogleTest global environment creates the QApplication with
// the attributes the application layer sets (high-DPI scaling and pixmaps, fractional
// scale factors as they are) on the offscreen platform and sets the font "DejaVu Sans", so
// that pictures do not depend on the machine's fonts. A test directory whose target needs
// more set-up (the resource bundles of app) registers it with a static QtTestSetUp.
#pragma once

namespace brelka::test {

class QtTestSetUp {
public:
    // Runs `function` once the QApplication exists, before the first test.
    explicit QtTestSetUp(void (*function)());
};

}  // namespace brelka::test
