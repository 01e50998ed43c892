// The undo history of profiles and presets: its stacks, the delta-and-compress invariant,
// jumps, copies and menus, for both kinds of state; and the variant texts.
#include "host/tasks/history.h"
#include "host/tasks/variant.h"

#include "engine/runtime/system_info.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <cstring>

namespace brelka {
namespace {

// Runs one set of typed tests over two kinds of state, each described by a small adapter that
// makes the state numbered i and serializes it. The fixture fills a history with numbered states,
// and the tests move through it and compare bytes. The state on show is in neither stack: undo,
// redo and goTo take it and return its successor, so a test must carry the result into its next
// call. The plain tests at the end cover the size of stored entries, the memory query and the
// variant texts.
constexpr int kSampleSide = 512;

// State i of a profile: an equalizer level, a frame number and a name of i + 1 characters,
// so that consecutive snapshots differ in content and in length.
struct ProfileStates {
    using State = DeviceNoiseProfileWithAttrs;
    // For example, make(4) puts level 2.0 into matrix 1 and names the state "eeeee". Calls with
    // the same i must give the same bytes, because the tests make expected states anew instead of
    // keeping them.
    static State make(int i) {
        State state;
        state.profile.matrices.matrices[i % 3].rows[i % kProfileBands].level = 1.0f + 0.25f * float(i);
        // The level was written straight into the matrices, so a hash taken earlier would no
        // longer describe them.
        state.profile.invalidateHash();
        state.sampleFrame = i;
        state.name = QString(i + 1, QChar(u'a' + i % 26));
        return state;
    }
    static QByteArray bytes(const State& state) { return serializeProfileWithAttrs(state); }
};

struct PresetStates {
    using State = UserFilterParametersWithAttrs;
    // For example, make(3) has noise level 2.5, description "Step 3" and name "dddd". The
    // multiples of 0.5 are exact in a float, so byte comparisons meet no rounding.
    static State make(int i) {
        State state;
        state.parameters.overallNoiseLevel = 1.0f + 0.5f * float(i);
        std::snprintf(state.parameters.description, sizeof state.parameters.description, "Step %d", i);
        state.name = QString(i + 1, QChar(u'a' + i % 26));
        return state;
    }
    static QByteArray bytes(const State& state) { return serializePresetWithAttrs(state); }
};

template <typename States>
class HistoryTest : public ::testing::Test {
protected:
    using State = typename States::State;

    static State make(int i) { return States::make(i); }
    static QByteArray bytes(const State& state) { return States::bytes(state); }

    // Pushes states 0 .. count - 1 (state i before edit i) and answers state `count`, the
    // current one.
    State pushSteps(int count) {
        // After pushSteps(3) the undo stack holds states 0, 1 and 2 under ids 1, 2 and 3, with the
        // texts "Undo 0" to "Undo 2". Ids therefore run one ahead of states and texts.
        for (int i = 0; i < count; ++i) {
            history.push(make(i), QStringLiteral("Undo %1").arg(i), QStringLiteral("Redo %1").arg(i));
        }
        return make(count);
    }

    // The invariant at rest: every entry compressed, only the last of each stack whole; and
    // rebuilding the states from the stored bytes (top first, then each delta against the
    // rebuilt entry above it) gives `expectedUndo` and `expectedRedo`, oldest first.
    void expectStacks(const std::vector<int>& expectedUndo, const std::vector<int>& expectedRedo) {
        expectStack(history.undoStack(), expectedUndo);
        expectStack(history.redoStack(), expectedRedo);
    }

    // Decodes the stored bytes by itself instead of calling undo, so an error made alike in
    // storing and restoring still shows. A size mismatch ends only this function; the calling test
    // goes on.
    static void expectStack(const HistoryStack& stack, const std::vector<int>& expected) {
        ASSERT_EQ(stack.size(), expected.size());
        QByteArray above;
        // Runs from the top down because a delta can be decoded only once the entry above it is
        // whole. The decrement inside the condition keeps the unsigned index from wrapping: size 3
        // visits 2, 1, 0, and an empty stack visits nothing.
        for (size_t k = stack.size(); k-- > 0;) {
            const HistoryEntry& entry = *stack[k];
            EXPECT_TRUE(entry.isCompressed) << k;
            EXPECT_EQ(entry.isDelta, k + 1 != stack.size()) << k;
            QByteArray whole = qUncompress(entry.data);
            if (entry.isDelta) {
                // The XOR covers only the length both entries share. If this entry has 10 bytes
                // and the one above has 12, the last 2 of the upper one play no part; if this one
                // is longer, its tail is stored as it is.
                for (int i = 0; i < std::min(whole.size(), above.size()); ++i) whole[i] = char(whole[i] ^ above[i]);
            }
            EXPECT_EQ(whole, bytes(make(expected[k]))) << "entry " << k;
            // The next delta is taken against the rebuilt bytes, not against the stored delta, so
            // the result of the XOR has to be carried down.
            above = whole;
        }
    }

    History<State> history;
};

using StateKinds = ::testing::Types<ProfileStates, PresetStates>;
// The test bodies become members of a class template derived from the fixture, which is why they
// reach its members through this->.
TYPED_TEST_SUITE(HistoryTest, StateKinds);

TYPED_TEST(HistoryTest, IdsStartAtOneAndContinueAfterClearing) {
    this->pushSteps(2);
    EXPECT_EQ(this->history.undoStack().front()->id, 1);
    EXPECT_EQ(this->history.lastId(), 2);
    this->history.clear();
    EXPECT_TRUE(this->history.undoStack().empty());
    // Clearing drops entries 1 and 2 but leaves the counter at 2, so this push gets id 3.
    this->history.push(this->make(5), QString(), QString());
    EXPECT_EQ(this->history.undoStack().back()->id, 3);
}

TYPED_TEST(HistoryTest, PushAfterUndoEmptiesTheRedoStack) {
    auto current = this->pushSteps(3);
    current = this->history.undo(current);
    current = this->history.undo(current);
    ASSERT_EQ(this->history.redoStack().size(), 2u);
    // Two undos left only id 1 in the undo stack. The push adds id 4 beside it: ids 2 and 3 go
    // with the redo stack and are not given out again.
    this->history.push(current, QString(), QString());
    EXPECT_TRUE(this->history.redoStack().empty());
    EXPECT_EQ(this->history.undoStack().size(), 2u);
    EXPECT_EQ(this->history.undoStack().back()->id, 4);
}

TYPED_TEST(HistoryTest, UndoAndRedoKeepEveryStateByteForByte) {
    // Names of 1, 2, 3 and 4 characters: every XOR runs over entries of different lengths.
    auto current = this->pushSteps(3);
    this->expectStacks({0, 1, 2}, {});
    // Each row gives the direction, the state expected afterwards and both stacks, oldest first.
    // In the first row the current state 3 moves to the redo stack and state 2 comes off the undo
    // stack. In {3, 2, 1} state 1 is on top and is the next to be redone.
    const struct {
        bool undo;
        int state;
        std::vector<int> undoStack, redoStack;
    } steps[] = {
        {true, 2, {0, 1}, {3}},
        {true, 1, {0}, {3, 2}},
        {false, 2, {0, 1}, {3}},
        {true, 1, {0}, {3, 2}},
        {true, 0, {}, {3, 2, 1}},
        {false, 1, {0}, {3, 2}},
        {false, 2, {0, 1}, {3}},
        {false, 3, {0, 1, 2}, {}},
    };
    for (const auto& step : steps) {
        current = step.undo ? this->history.undo(current) : this->history.redo(current);
        EXPECT_EQ(this->bytes(current), this->bytes(this->make(step.state))) << step.state;
        // Taking the whole top entry away leaves a delta as the new top, which must be made whole
        // within the same step; checking after each step catches one that is left behind.
        this->expectStacks(step.undoStack, step.redoStack);
    }
}

TYPED_TEST(HistoryTest, GoToUndoesOrRedoesUpToAndIncludingTheStep) {
    auto current = this->pushSteps(4);  // ids 1..4 hold states 0..3
    // Undoes ids 4, 3 and 2. An entry keeps its id when it changes stacks but not its state: id 2
    // held state 1, from before the edit, and now holds state 2, from after it.
    current = this->history.goTo(2, current);
    EXPECT_EQ(this->bytes(current), this->bytes(this->make(1)));
    this->expectStacks({0}, {4, 3, 2});

    current = this->history.goTo(3, current);  // redo steps 2 and 3
    EXPECT_EQ(this->bytes(current), this->bytes(this->make(3)));
    this->expectStacks({0, 1, 2}, {4});

    // No stack holds id 99, so the state passed in comes back and neither stack moves.
    const auto unchanged = this->history.goTo(99, current);
    EXPECT_EQ(this->bytes(unchanged), this->bytes(current));
    this->expectStacks({0, 1, 2}, {4});

    current = this->history.goTo(1, current);  // the oldest step: everything undone
    EXPECT_EQ(this->bytes(current), this->bytes(this->make(0)));
    this->expectStacks({}, {4, 3, 2, 1});
}

TYPED_TEST(HistoryTest, CopyAssignmentIsAnIndependentDeepCopy) {
    auto current = this->pushSteps(3);
    current = this->history.undo(current);
    History<typename TestFixture::State> copy;
    // Gives the target an entry and an id of its own, so the assignment has to replace content and
    // not just fill an empty history.
    copy.push(this->make(9), QString(), QString());
    copy = this->history;
    EXPECT_EQ(copy.lastId(), 3);
    ASSERT_EQ(copy.undoStack().size(), 2u);
    ASSERT_EQ(copy.redoStack().size(), 1u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(copy.undoStack()[i].get(), this->history.undoStack()[i].get());
        EXPECT_EQ(copy.undoStack()[i]->data, this->history.undoStack()[i]->data);
        EXPECT_EQ(copy.undoStack()[i]->undoText, this->history.undoStack()[i]->undoText);
    }
    // Working on the original leaves the copy as it was.
    auto original = this->history.undo(current);
    // If the copy shared entries with the original, clearing here would take away what the copy is
    // about to undo.
    this->history.clear();
    auto copied = copy.undo(current);
    EXPECT_EQ(this->bytes(copied), this->bytes(original));
    EXPECT_EQ(this->bytes(copy.redo(copied)), this->bytes(current));
}

TYPED_TEST(HistoryTest, MenusListTwentyStepsNewestFirst) {
    auto current = this->pushSteps(25);
    current = this->history.undo(current);
    QMenu undoMenu;
    QMenu redoMenu;
    // Filling must first remove what a menu already holds, as exactly one redo action is expected
    // below.
    redoMenu.addAction(QStringLiteral("stale"));
    this->history.fillMenus(&undoMenu, &redoMenu);

    const QList<QAction*> undo = undoMenu.actions();
    ASSERT_EQ(undo.size(), kHistoryMenuSteps + 1);
    for (int i = 0; i < kHistoryMenuSteps; ++i) {
        // With ids 1 to 24 left to undo, the first row is id 24 and reads "Undo 23", since
        // pushSteps counts its texts from 0.
        const int64_t id = 24 - i;  // step 25 was undone
        EXPECT_EQ(undo[i]->text(), QStringLiteral("Undo %1").arg(id - 1));
        EXPECT_TRUE(undo[i]->isCheckable());
        EXPECT_TRUE(undo[i]->isEnabled());
        EXPECT_EQ(undo[i]->data().toLongLong(), id);
    }
    // More steps exist than the menu lists, so a disabled last row stands for the rest.
    EXPECT_EQ(undo.back()->text(), QStringLiteral("..."));
    EXPECT_FALSE(undo.back()->isEnabled());

    const QList<QAction*> redo = redoMenu.actions();
    ASSERT_EQ(redo.size(), 1);
    EXPECT_EQ(redo[0]->text(), QStringLiteral("Redo 24"));
    EXPECT_EQ(redo[0]->data().toLongLong(), 25);
}

// 50 steps of a profile with a full sample, each changing one equalizer point: the older
// entries are XOR deltas of a few bytes and compress to almost nothing.
TEST(HistorySize, OlderProfileStepsStayUnderTwoKibibytes) {
    DeviceNoiseProfileWithAttrs state;
    std::array<ByteBlock, 3> planes;
    for (int p = 0; p < 3; ++p) {
        std::span<uint8_t> bytes = planes[p].allocate(size_t(kSampleSide) * kSampleSide);
        uint32_t seed = 12345u + uint32_t(p);
        for (uint8_t& byte : bytes) {
            // A linear congruential sequence whose unsigned overflow wraps by definition. It makes
            // the sample hard to compress, so small older entries can come only from the XOR with
            // their neighbour. The top byte is used because the low bits of such a sequence repeat
            // after short periods.
            seed = seed * 1664525u + 1013904223u;
            byte = uint8_t(seed >> 24);
        }
    }
    ASSERT_TRUE(state.profile.setSample(kSampleSide, kSampleSide, std::move(planes)));
    state.name = QStringLiteral("Camera.dnp");
    History<DeviceNoiseProfileWithAttrs> history;
    for (int i = 0; i < 50; ++i) {
        history.push(state, QString(), QString());
        // One level changes between two pushes, so neighbouring snapshots have equal length and
        // their XOR is zero nearly everywhere.
        state.profile.matrices.matrices[i % 3].rows[i % kProfileBands].level += 0.125f;
        state.profile.invalidateHash();
    }
    const HistoryStack& stack = history.undoStack();
    ASSERT_EQ(stack.size(), 50u);
    // The bound leaves out the newest entry, which is whole and checked separately.
    for (size_t i = 0; i + 1 < stack.size(); ++i) {
        EXPECT_TRUE(stack[i]->isDelta);
        EXPECT_LT(stack[i]->data.size(), 2048) << i;
    }
    EXPECT_FALSE(stack.back()->isDelta);
    EXPECT_TRUE(stack.back()->isCompressed);
    // The newest entry is one whole snapshot (of random sample bytes, which hardly compress).
    EXPECT_GT(stack.back()->data.size(), 3 * kSampleSide * kSampleSide);
    DeviceNoiseProfileWithAttrs newest;
    // The top entry can be restored alone because it is no delta; an older one would need the
    // entries above it.
    restoreHistoryState(newest, *stack.back());
    EXPECT_EQ(newest.profile.sampleWidth(), kSampleSide);
    EXPECT_EQ(newest.name, state.name);
}

TEST(HistoryMemory, PhysicalMemoryIsTheEngineQuery) { EXPECT_EQ(physicalMemorySize(), physicalMemoryBytes()); }

TEST(VariantTexts, NameTagAndPhrase) {
    const struct {
        int64_t number;
        const char *name, *tag, *phrase, *capitalised;
    } cases[] = {
        {1, "Variant #1", "#1", "variant #1", "Variant #1"},
        {12, "Variant #12", "#12", "variant #12", "Variant #12"},
    };
    for (const auto& c : cases) {
        Variant variant;
        variant.number = c.number;
        EXPECT_EQ(variant.variantName(), QString::fromUtf8(c.name));
        EXPECT_EQ(variant.variantTag(), QString::fromUtf8(c.tag));
        EXPECT_EQ(variant.variantPhrase(false), QString::fromUtf8(c.phrase));
        EXPECT_EQ(variant.variantPhrase(true), QString::fromUtf8(c.capitalised));
    }
    Variant fresh;
    EXPECT_EQ(fresh.number, 1);
    EXPECT_EQ(fresh.comparing, 0);
}

TEST(VariantTexts, OnlyTheFullCopyTakesTheNumber) {
    Variant source;
    source.number = 7;
    Variant target;
    // With 0 the target keeps the number 1 it was created with; with 1 it takes the 7.
    target.copyNumberFrom(source, 0);
    EXPECT_EQ(target.number, 1);
    target.copyNumberFrom(source, 1);
    EXPECT_EQ(target.number, 7);
}

}  // namespace
}  // namespace brelka
