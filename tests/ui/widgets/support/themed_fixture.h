// The fixture of the tests that draw under the themes: a stylist of their own for each test,
// with the colour theme `InitialTheme` chosen at the start (none chosen when negative) and
// the default theme chosen again before the stylist goes.
//
//   using ThemedTest = test::ThemedFixture<1>;  // starts in the light theme
#pragma once

#include "ui/widgets/style/application_stylist.h"

#include <gtest/gtest.h>

#include <memory>

namespace brelka::test {

template <int InitialTheme = -1>
class ThemedFixture : public ::testing::Test {
protected:
    void SetUp() override {
        stylist_ = std::make_unique<ApplicationStylist>(nullptr);
        if (InitialTheme >= 0) stylist_->setColorTheme(InitialTheme);
    }
    void TearDown() override {
        stylist_->setColorTheme(0);
        stylist_.reset();
    }
    std::unique_ptr<ApplicationStylist> stylist_;
};

}  // namespace brelka::test
