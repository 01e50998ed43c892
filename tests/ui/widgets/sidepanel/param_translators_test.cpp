// Parameter translators: the conversions of the six instances the panels use, reading
// through the pointer at every call, and destruction through the base.
#include "ui/widgets/sidepanel/param_translators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace brelka {
namespace {

// A mode enumeration as the filter settings keep them.
enum class TestFilterMode : int { Off = 0, Median = 1, Adaptive = 5, Negative = -3 };

TEST(ParamTranslator, FlagsGiveTheirStoredByte) {
    bool flag = true;
    const ParamTranslator<bool, int> translator(&flag);
    EXPECT_EQ(translator.controlValue(), 1);
    flag = false;
    EXPECT_EQ(translator.controlValue(), 0);
    // A byte other code wrote into the flag's storage comes back as it is.
    for (unsigned char byte : {2, 255}) {
        std::memcpy(&flag, &byte, 1);
        EXPECT_EQ(translator.controlValue(), int(byte));
    }
}

TEST(ParamTranslator, NumbersAndEnumerationsConvertAsTabled) {
    unsigned int code = 4294967295u;
    float strength = 0.75f;
    int radius = -1;
    TestFilterMode mode = TestFilterMode::Adaptive;
    const ParamTranslator<unsigned int, int> unsignedToInt(&code);
    const ParamTranslator<float, float> same(&strength);
    const ParamTranslator<int, int> plain(&radius);
    const ParamTranslator<int, float> toFloat(&radius);
    const ParamTranslator<TestFilterMode, int> enumToInt(&mode);
    EXPECT_EQ(unsignedToInt.controlValue(), -1);
    EXPECT_FLOAT_EQ(same.controlValue(), 0.75f);
    EXPECT_EQ(plain.controlValue(), -1);
    EXPECT_FLOAT_EQ(toFloat.controlValue(), -1.0f);
    EXPECT_EQ(enumToInt.controlValue(), 5);
    // Every answer reads the storage again.
    code = 0x80000000u;
    strength = 2.5f;
    radius = 12;
    mode = TestFilterMode::Negative;
    EXPECT_EQ(unsignedToInt.controlValue(), INT32_MIN);
    EXPECT_FLOAT_EQ(same.controlValue(), 2.5f);
    EXPECT_EQ(plain.controlValue(), 12);
    EXPECT_FLOAT_EQ(toFloat.controlValue(), 12.0f);
    EXPECT_EQ(enumToInt.controlValue(), -3);
    code = 7;
    EXPECT_EQ(unsignedToInt.controlValue(), 7);
    EXPECT_EQ(unsignedToInt.parameter(), &code);
}

TEST(ParamTranslator, OwnedThroughTheBaseAndOwningNothing) {
    // A panel's list of translators, deleted through the base in list order; the storage
    // outlives them untouched.
    struct Defaults {
        bool enabled = true;
        float amount = 0.5f;
        int passes = 3;
    };
    auto defaults = std::make_unique<Defaults>();
    std::vector<std::unique_ptr<BaseClassWithVirtualDestructor>> owned;
    auto* toggle = new ParamTranslator<bool, int>(&defaults->enabled);
    auto* slider = new ParamTranslator<float, float>(&defaults->amount);
    owned.emplace_back(toggle);
    owned.emplace_back(slider);
    owned.emplace_back(new ParamTranslator<int, float>(&defaults->passes));
    const BaseParamTranslator<int>& asInt = *toggle;
    const BaseParamTranslator<float>& asFloat = *slider;
    EXPECT_EQ(asInt.controlValue(), 1);
    EXPECT_FLOAT_EQ(asFloat.controlValue(), 0.5f);
    owned.clear();
    EXPECT_TRUE(defaults->enabled);
    EXPECT_EQ(defaults->passes, 3);
    std::unique_ptr<BaseParamTranslator<float>> single = std::make_unique<ParamTranslator<int, float>>(&defaults->passes);
    EXPECT_FLOAT_EQ(single->controlValue(), 3.0f);
    // Without storage the answer is zero rather than a crash.
    const ParamTranslator<int, int> none(nullptr);
    EXPECT_EQ(none.controlValue(), 0);
}

}  // namespace
}  // namespace brelka
