/*
 * Stores undo and redo states as two stacks of compressed snapshots, where only the top entry is
 * whole and a lower one is an XOR against its upper neighbour. A step takes the top of one stack
 * as its result and appends the current state to the other under the same id and texts. Entries
 * must therefore enter and leave through append and take, which keep the neighbours decodable.
 */
#include "host/tasks/history.h"

#include "engine/runtime/system_info.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace brelka {
namespace {

QByteArray snapshotBytes(const DeviceNoiseProfileWithAttrs& state) { return serializeProfileWithAttrs(state); }
QByteArray snapshotBytes(const UserFilterParametersWithAttrs& state) { return serializePresetWithAttrs(state); }

QByteArray wholeBytes(const HistoryEntry& entry) { return entry.isCompressed ? qUncompress(entry.data) : entry.data; }

void compress(HistoryEntry& entry) {
    if (entry.isCompressed) return;
    entry.data = qCompress(entry.data, -1);
    entry.isCompressed = true;
}

void uncompress(HistoryEntry& entry) {
    if (!entry.isCompressed) return;
    entry.data = qUncompress(entry.data);
    entry.isCompressed = false;
}

// a ^= b over the shorter length; the rest of `a` and its length stay, so applying the same
// XOR twice restores `a` whatever the two lengths.
void xorWith(HistoryEntry& a, const HistoryEntry& b) {
    const int count = std::min(a.data.size(), b.data.size());
    char* out = a.data.data();
    const char* in = b.data.constData();
    // Equal bytes become 0, so similar snapshots leave long runs of zeros that compress well. 0x41
    // ^ 0x43 is 0x02, and 0x02 ^ 0x43 is 0x41 again.
    for (int i = 0; i < count; ++i) out[i] = char(out[i] ^ in[i]);
    a.isDelta = !a.isDelta;
}

// The entry below the new top becomes its delta; the new top is whole and compressed.
void append(HistoryStack& stack, std::unique_ptr<HistoryEntry> entry) {
    // With A stored, appending B turns A into A^B; appending C then turns B into B^C and leaves
    // A^B alone. Both sides are uncompressed first, since the XOR works on plain snapshot bytes.
    if (!stack.empty()) {
        HistoryEntry& last = *stack.back();
        uncompress(*entry);
        uncompress(last);
        xorWith(last, *entry);
        compress(last);
    }
    entry->isDelta = false;
    compress(*entry);
    stack.push_back(std::move(entry));
}

// The top entry, whole; the entry below it is made whole again (and compressed).
std::unique_ptr<HistoryEntry> take(HistoryStack& stack) {
    // The stack must not be empty; goTo tests this before each step, and a direct caller of undo
    // or redo has to do the same.
    std::unique_ptr<HistoryEntry> entry = std::move(stack.back());
    stack.pop_back();
    if (stack.empty()) return entry;
    uncompress(*entry);
    HistoryEntry& last = *stack.back();
    uncompress(last);
    xorWith(last, *entry);
    compress(last);
    return entry;
}

// If the state is S2 and the top of `from` holds S1 under id 7, the answer is S1 and `to` gains S2
// under id 7. The entry is restored before its data is overwritten.
template <typename T>
T step(HistoryStack& from, HistoryStack& to, const T& current) {
    std::unique_ptr<HistoryEntry> entry = take(from);
    T result;
    restoreHistoryState(result, *entry);
    entry->data = snapshotBytes(current);
    entry->isDelta = false;
    entry->isCompressed = false;
    append(to, std::move(entry));
    return result;
}

bool holds(const HistoryStack& stack, int64_t id) {
    return std::any_of(stack.rbegin(), stack.rend(), [id](const auto& entry) { return entry->id == id; });
}

void fillMenu(QMenu* menu, const HistoryStack& stack, QString HistoryEntry::*text) {
    if (menu == nullptr) return;
    menu->clear();
    int listed = 0;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it, ++listed) {
        // Tested before an entry is added, so a stack of exactly kHistoryMenuSteps entries ends
        // without the dots.
        if (listed == kHistoryMenuSteps) {
            menu->addAction(QStringLiteral("..."))->setEnabled(false);
            break;
        }
        QAction* action = menu->addAction((**it).*text);
        action->setCheckable(true);
        action->setData(QVariant::fromValue<qlonglong>((*it)->id));
    }
}

}  // namespace

template <typename T>
History<T>& History<T>::operator=(const History& other) {
    if (this == &other) return *this;
    clear();
    lastId_ = other.lastId_;
    // The entries are cloned in order, so every delta keeps the neighbour it was made against.
    for (const auto& entry : other.undoStack_) undoStack_.push_back(std::make_unique<HistoryEntry>(*entry));
    for (const auto& entry : other.redoStack_) redoStack_.push_back(std::make_unique<HistoryEntry>(*entry));
    return *this;
}

template <typename T>
void History<T>::push(const T& before, const QString& undoText, const QString& redoText) {
    clearRedo();
    auto entry = std::make_unique<HistoryEntry>();
    // Clearing the stacks does not reset lastId_, so a dropped entry's id is not handed out again.
    entry->id = ++lastId_;
    entry->undoText = undoText;
    entry->redoText = redoText;
    entry->data = snapshotBytes(before);
    append(undoStack_, std::move(entry));
}

template <typename T>
T History<T>::undo(const T& current) {
    return step(undoStack_, redoStack_, current);
}

template <typename T>
T History<T>::redo(const T& current) {
    return step(redoStack_, undoStack_, current);
}

// With undo ids 1, 2, 3 from the bottom, goTo(2) undoes 3 and then 2 and answers the state before
// step 2. An id in neither stack changes nothing and answers `current`.
template <typename T>
T History<T>::goTo(int64_t id, const T& current) {
    T result = current;
    const bool undoing = holds(undoStack_, id);
    if (!undoing && !holds(redoStack_, id)) return result;
    HistoryStack& stack = undoing ? undoStack_ : redoStack_;
    while (!stack.empty()) {
        // Read before the step, which moves the entry to the other stack.
        const int64_t top = stack.back()->id;
        result = undoing ? undo(result) : redo(result);
        if (top == id) break;
    }
    return result;
}

template <typename T>
void History<T>::clear() {
    clearUndo();
    clearRedo();
}

template <typename T>
void History<T>::clearUndo() {
    undoStack_.clear();
}

template <typename T>
void History<T>::clearRedo() {
    redoStack_.clear();
}

template <typename T>
void History<T>::fillMenus(QMenu* undoMenu, QMenu* redoMenu) const {
    fillMenu(undoMenu, undoStack_, &HistoryEntry::undoText);
    fillMenu(redoMenu, redoStack_, &HistoryEntry::redoText);
}

// The member templates are defined in this source file, so other state types need their own
// instantiation here, with overloads of snapshotBytes and restoreHistoryState.
template class History<DeviceNoiseProfileWithAttrs>;
template class History<UserFilterParametersWithAttrs>;

// Only compression is undone here, so the entry must be a whole one, as take returns it, and not a
// delta.
DeviceNoiseProfileWithAttrs& restoreHistoryState(DeviceNoiseProfileWithAttrs& state, const HistoryEntry& entry) {
    return deserializeProfileWithAttrs(state, wholeBytes(entry));
}

UserFilterParametersWithAttrs& restoreHistoryState(UserFilterParametersWithAttrs& state, const HistoryEntry& entry) {
    return deserializePresetWithAttrs(state, wholeBytes(entry));
}

uint64_t physicalMemorySize() { return physicalMemoryBytes(); }

}  // namespace brelka
