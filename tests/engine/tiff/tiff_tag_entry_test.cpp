/*
 * Checks the tag entry classes: a TiffTagEntry base that can print and clone itself, and
 * TiffTagEntryT, which adds a value of one particular class. Tests hold entries through base
 * pointers and use dynamic_cast to get back to the typed value, so printing, cloning and
 * destruction all have to dispatch to the derived class. Tag, type and count are stored as given,
 * apart from the value.
 */
#include "engine/tiff/tiff_tag_entry.h"
#include "engine/tiff/tiff_types.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brelka {
namespace {

// Goes through the virtual print(), so one helper serves all value classes.
std::string printed(const TiffTagEntry& entry) {
    std::ostringstream out;
    entry.print(out);
    return out.str();
}

TEST(TiffTagEntryTest, PrintsEveryValueClass) {
    using S = std::string;
    // Built by a lambda because unique_ptr cannot be copied out of an initializer list. The
    // make_unique results convert to base pointers as they are added.
    const std::vector<std::pair<std::unique_ptr<TiffTagEntry>, S>> cases = [] {
        std::vector<std::pair<std::unique_ptr<TiffTagEntry>, S>> c;
        // The layout is tag, type, count and then the value in parentheses; lists get square
        // brackets inside them.
        c.emplace_back(std::make_unique<TiffTagEntryT<unsigned int>>(256, 4, 1, 640u), "{256,4,1,(640)}");
        c.emplace_back(std::make_unique<TiffTagEntryT<std::vector<unsigned short>>>(
                           258, 3, 3, std::vector<unsigned short>{8, 8, 8}),
                       "{258,3,3,([8,8,8])}");
        // The count of a TIFF text includes its terminating zero, hence 4 for "abc" and 1 for an
        // empty text. The printed value leaves that zero out.
        c.emplace_back(std::make_unique<TiffTagEntryT<std::string>>(270, 2, 4, "abc"), "{270,2,4,(abc)}");
        c.emplace_back(std::make_unique<TiffTagEntryT<std::string>>(305, 2, 1, ""), "{305,2,1,()}");
        // One-byte values must print as numbers. Streamed as they are, a char or unsigned char
        // would come out as a raw character.
        c.emplace_back(std::make_unique<TiffTagEntryT<char>>(1, 6, 1, static_cast<char>(-1)), "{1,6,1,(-1)}");
        c.emplace_back(std::make_unique<TiffTagEntryT<unsigned char>>(2, 1, 1, 255), "{2,1,1,(255)}");
        c.emplace_back(std::make_unique<TiffTagEntryT<short>>(3, 8, 1, -300), "{3,8,1,(-300)}");
        c.emplace_back(std::make_unique<TiffTagEntryT<int>>(4, 9, 1, -70000), "{4,9,1,(-70000)}");
        c.emplace_back(std::make_unique<TiffTagEntryT<unsigned short>>(5, 3, 1, 65535), "{5,3,1,(65535)}");
        c.emplace_back(std::make_unique<TiffTagEntryT<float>>(282, 5, 1, 72.5f), "{282,5,1,(72.5)}");
        c.emplace_back(std::make_unique<TiffTagEntryT<double>>(6, 12, 1, 0.25), "{6,12,1,(0.25)}");
        // An empty list keeps its brackets, which sets it apart from an empty text.
        c.emplace_back(std::make_unique<TiffTagEntryT<std::vector<short>>>(7, 8, 0, std::vector<short>{}),
                       "{7,8,0,([])}");
        // The same holds inside lists: 'A' prints as 65, the zero does not end the output, and 200
        // in a signed byte is 200 - 256 = -56.
        c.emplace_back(std::make_unique<TiffTagEntryT<std::vector<char>>>(
                           37500, 7, 3, std::vector<char>{'A', 0, static_cast<char>(200)}),
                       "{37500,7,3,([65,0,-56])}");
        c.emplace_back(std::make_unique<TiffTagEntryT<std::vector<unsigned char>>>(
                           8, 1, 2, std::vector<unsigned char>{0, 255}),
                       "{8,1,2,([0,255])}");
        c.emplace_back(std::make_unique<TiffTagEntryT<std::vector<unsigned int>>>(
                           273, 4, 2, std::vector<unsigned int>{8, 4294967295u}),
                       "{273,4,2,([8,4294967295])}");
        c.emplace_back(std::make_unique<TiffTagEntryT<std::vector<int>>>(9, 9, 2, std::vector<int>{-1, 1}),
                       "{9,9,2,([-1,1])}");
        // Floating-point values use the stream's default format, which drops a zero fraction: -2.0
        // prints as -2.
        c.emplace_back(std::make_unique<TiffTagEntryT<std::vector<float>>>(
                           10, 11, 2, std::vector<float>{1.5f, -2.0f}),
                       "{10,11,2,([1.5,-2])}");
        c.emplace_back(std::make_unique<TiffTagEntryT<std::vector<double>>>(
                           11, 12, 1, std::vector<double>{3.0}),
                       "{11,12,1,([3])}");
        // Tags print with all 32 bits, counts as signed numbers.
        c.emplace_back(std::make_unique<TiffTagEntryT<unsigned char>>(0x80000001u, 1, 0xFFFFFFFFu, 1),
                       "{2147483649,1,-1,(1)}");
        return c;
    }();
    for (const auto& [entry, text] : cases) EXPECT_EQ(printed(*entry), text);
    std::ostringstream viaOperator;
    // The operator returns the stream, so entries can be chained, and it puts nothing between
    // them.
    viaOperator << *cases.front().first << *cases[2].first;
    EXPECT_EQ(viaOperator.str(), "{256,4,1,(640)}{270,2,4,(abc)}");
}

TEST(TiffTagEntryTest, CloneIsIndependentAndKeepsTheClass) {
    TiffTagEntryT<std::vector<unsigned int>> original(273, 4, 3, {1, 2, 3});
    std::unique_ptr<TiffTagEntry> copy = original.clone();
    // The pointer refers to the entry owned by copy, so it is valid as long as copy is.
    auto* typed = dynamic_cast<TiffTagEntryT<std::vector<unsigned int>>*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->tag(), 273u);
    EXPECT_EQ(typed->type(), 4);
    EXPECT_EQ(typed->count(), 3u);
    // Changes an element and also the length, so a clone that shared its storage would show up in
    // the original.
    typed->value()[0] = 99;
    typed->value().push_back(4);
    EXPECT_EQ(original.value(), (std::vector<unsigned int>{1, 2, 3}));
    // The cast matches the exact value class: a list of unsigned int is not an entry for a single
    // one.
    EXPECT_EQ(dynamic_cast<TiffTagEntryT<unsigned int>*>(copy.get()), nullptr);
}

TEST(TiffTagEntryTest, ValueAndSetValueReplaceTheStoredValue) {
    TiffTagEntryT<unsigned int> width(256, TiffType::Long, 1, 10);
    // value() returns a reference, so assigning to it changes the entry itself, with the same
    // effect as setValue().
    width.value() = 20;
    EXPECT_EQ(width.value(), 20u);
    width.setValue(30);
    EXPECT_EQ(width.value(), 30u);
    TiffTagEntryT<std::string> text(270, TiffType::Ascii, 6, "hello");
    text.setValue("world");
    // The count is not worked out from the text. It stays 6, which fits "world" as well: five
    // letters and the terminating zero.
    EXPECT_EQ(printed(text), "{270,2,6,(world)}");
}

TEST(TiffTagEntryTest, DeletingThroughTheBaseReleasesContainers) {
    // Run under the address sanitizer: a leak of the string or vector would be reported.
    std::unique_ptr<TiffTagEntry> text =
        std::make_unique<TiffTagEntryT<std::string>>(270, 2, 1001, std::string(1000, 'x'));
    std::unique_ptr<TiffTagEntry> list = std::make_unique<TiffTagEntryT<std::vector<double>>>(
        1, 12, 1000, std::vector<double>(1000, 1.0));
    // Destroying through the base pointer needs a virtual destructor. A thousand characters are
    // too many for the storage inside a string object, so there is heap memory to release.
    text.reset();
    list.reset();
    SUCCEED();
}

}  // namespace
}  // namespace brelka
