// The statistics panel of the advanced noise-profile panel, offscreen: its form and the two
// noise-level displays it shares with the profile viewer.
#include "ui/pages/profile_stats_panel_advanced.h"

#include "ui/pages/noise_level_display.h"
#include "ui/widgets/controls/histogram_widget.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/style/theme_colors.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace brelka {
namespace {

// Feeds chosen noise levels into the panel's five frequency graphs and checks the bar colours,
// values, ranges and explanations that come out. The rows run from high frequency at index 0
// through mid and low to the lowest at index 4, and a row from index 2 on is judged against the
// row just before it. Expected colours are read from the stylist, so the tests follow the theme
// instead of fixed numbers. The stylist is created before the panel and, by member order, outlives
// it. The last test needs no panel and drives a single graph with its labels.
class StatsPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        stylist_ = std::make_unique<ApplicationStylist>(nullptr);
        panel_ = std::make_unique<ProfileStatsPanelAdvanced>();
        panel_->resize(300, 110);
        panel_->show();
    }
    // Levels go from high to lowest frequency, and one maximum serves all five bars, which keeps
    // their lengths comparable. The second argument stays empty because these tests look at the
    // graphs alone.
    void show(std::array<float, 5> levels, float maximum) {
        const auto graphs = panel_->frequencyGraphs();
        showFrequencyLevels(graphs, {}, levels, maximum);
    }
    QColor normal() const { return levelColour(stylist_->colors().noiseLevelNormal); }
    QColor warning() const { return levelColour(stylist_->colors().noiseLevelHigh); }
    QColor error() const { return levelColour(stylist_->colors().noiseLevelAbnormal); }

    std::unique_ptr<ApplicationStylist> stylist_;
    std::unique_ptr<ProfileStatsPanelAdvanced> panel_;
};

TEST_F(StatsPanelTest, FormNamesTextsAndIcons) {
    ProfileStatsPanelAdvanced& p = *panel_;
    EXPECT_EQ(p.objectName(), QStringLiteral("profileStatsPanelAdvanced"));
    EXPECT_EQ(p.advancedQualityCaptionLabel->text(), QStringLiteral("Quality"));
    EXPECT_EQ(p.advancedMatchLabel->toolTip(),
              QStringLiteral("Profile-image match shows how close are device modes of current noise profile and "
                             "input image"));
    EXPECT_EQ(p.advancedQualityLabel->size(), QSize(60, 17));
    EXPECT_EQ(p.noiseLevelLabel->toolTip(),
              QStringLiteral("Estimation of the noise level in the main sample\n- higher values -> more image "
                             "elements are considered noise\n- lower values  -> fewer image elements are "
                             "considered noise"));
    EXPECT_EQ(p.vlfHistLabel->text(), QStringLiteral("Very Low"));
    EXPECT_EQ(p.mfHist->toolTip(), QStringLiteral("Estimation of noise level in medium frequency component"));
    EXPECT_TRUE(p.ulfHistLabel->toolTip().endsWith(QStringLiteral("considered noise")));
    EXPECT_EQ(p.hfHist->height(), 14);
    // The height is exact but the width has just a lower limit, so the layout may stretch the bar.
    EXPECT_GE(p.hfHist->width(), 46);
    for (ZkIconWidget* icon : p.frequencyIcons()) {
        EXPECT_FALSE(icon->isIconNull()) << icon->objectName().toStdString();
        EXPECT_EQ(icon->size(), QSize(23, 17));
    }
    EXPECT_EQ(p.findChild<QWidget*>(QStringLiteral("vLine"))->width(), 2);
}

TEST_F(StatsPanelTest, LowerFrequencyAboveItsNeighbourIsMarked) {
    struct Case {
        std::array<float, 5> levels;
        // Expected colour per row: 0 normal, 1 warning, 2 error.
        std::array<int, 5> marks;
    };
    const Case cases[] = {
        {{4.0f, 2.0f, 2.5f, 1.0f, 0.5f}, {0, 0, 2, 0, 0}},
        {{4.0f, 2.0f, 1.8f, 1.0f, 0.5f}, {0, 0, 1, 0, 0}},
        // The high and mid levels are never checked, whatever their order.
        {{1.0f, 9.0f, 1.0f, 0.5f, 0.25f}, {0, 0, 0, 0, 0}},
        // Exactly 0.8 and 1.2 times the previous level stay below each threshold.
        {{4.0f, 2.0f, 1.6f, 1.5f, 0.5f}, {0, 0, 0, 1, 0}},
        {{4.0f, 2.0f, 1.0f, 1.2f, 3.0f}, {0, 0, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        // 9.0 is the largest level in the table, so no bar exceeds its range.
        show(c.levels, 9.0f);
        const auto graphs = panel_->frequencyGraphs();
        for (size_t i = 0; i < 5; ++i) {
            const QColor expected = c.marks[i] == 2 ? error() : c.marks[i] == 1 ? warning() : normal();
            EXPECT_EQ(graphs[i]->barColor(), expected) << "row " << i << " of " << c.levels[2];
            EXPECT_FLOAT_EQ(float(graphs[i]->value()), c.levels[i]);
            EXPECT_EQ(graphs[i]->maximum(), 9.0);
            const QString text = graphs[i]->explanation();
            // The first two rows have no previous row to be judged by, so their explanation is
            // left alone; the next test covers that.
            if (i < 2) continue;
            const QString expectedText =
                c.marks[i] == 2 ? abnormalLevelText() : c.marks[i] == 1 ? higherLevelText() : QString();
            EXPECT_EQ(text, expectedText) << "row " << i;
        }
    }
    EXPECT_TRUE(abnormalLevelText().startsWith(QStringLiteral("This noise level seems to be abnormally high.")));
    EXPECT_TRUE(higherLevelText().startsWith(QStringLiteral("This noise level seems to be somewhat higher")));
}

TEST_F(StatsPanelTest, HighAndMidKeepTheirExplanation) {
    const auto graphs = panel_->frequencyGraphs();
    graphs[0]->setExplanation(QStringLiteral("kept"));
    graphs[2]->setExplanation(QStringLiteral("replaced"));
    // The low level is 0.1 times the mid one and so earns no mark, which must clear the old text
    // instead of leaving a stale warning.
    show({1.0f, 1.0f, 0.1f, 0.05f, 0.01f}, 1.0f);
    EXPECT_EQ(graphs[0]->explanation(), QStringLiteral("kept"));
    EXPECT_TRUE(graphs[2]->explanation().isEmpty());
}

TEST_F(StatsPanelTest, ErrorColourIsPainted) {
    show({4.0f, 2.0f, 2.5f, 1.0f, 0.5f}, 4.0f);
    // The low bar is 2.5 / 4 full: a pixel at a quarter of its width lies inside it.
    HistogramWidget* low = panel_->lfHist;
    const QImage picture = low->grab().toImage();
    // Measured on the grabbed image and not on the widget, so the probe stays in place when the
    // screen scale makes the image larger.
    const QPoint probe(picture.width() / 4, picture.height() / 2);
    EXPECT_EQ(QColor(picture.pixel(probe)), error());
    const QImage high = panel_->hfHist->grab().toImage();
    // The high bar is full at 4 / 4, so the same probe point lies inside it too.
    EXPECT_EQ(QColor(high.pixel(high.width() / 4, high.height() / 2)), normal());
}

TEST_F(StatsPanelTest, AllLevelsZero) {
    // The range collapses to a single point here; the graphs must keep the zero maximum as given.
    show({0, 0, 0, 0, 0}, 0.0f);
    for (HistogramWidget* graph : panel_->frequencyGraphs()) {
        EXPECT_EQ(graph->minimum(), 0.0);
        EXPECT_EQ(graph->maximum(), 0.0);
        EXPECT_EQ(graph->value(), 0.0);
    }
}

TEST(NoiseLevelDisplay, SingleLevel) {
    HistogramWidget graph;
    QLabel caption(QStringLiteral("old caption"));
    QLabel value;
    // Blue in the high byte: 0x00BBGGRR.
    showNoiseLevel(&graph, &caption, &value, QString(), 0x804020u, 10.0f, 3.14159f);
    EXPECT_EQ(graph.barColor(), QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(graph.barColor().alpha(), 255);
    EXPECT_EQ(graph.maximum(), 10.0);
    EXPECT_EQ(value.text(), QStringLiteral("3.14"));
    EXPECT_EQ(caption.text(), QStringLiteral("old caption"));
    // The value label may be null, and a caption text that is not empty replaces the old one.
    showNoiseLevel(&graph, &caption, nullptr, QStringLiteral("Cr"), 0x0000FFu, 10.0f, 2.0f);
    EXPECT_EQ(caption.text(), QStringLiteral("Cr"));
    EXPECT_EQ(graph.barColor(), QColor(255, 0, 0));
    // Graph and caption may be null as well. 0.996 becomes 1.00, which shows rounding to two
    // decimals; cutting off would give 0.99.
    showNoiseLevel(nullptr, nullptr, &value, QStringLiteral("x"), 0, 1.0f, 0.996f);
    EXPECT_EQ(value.text(), QStringLiteral("1.00"));
}

}  // namespace
}  // namespace brelka
