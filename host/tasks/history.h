// History: the undo and redo stacks of one variant's state (a profile or a preset with its
// attributes). Each step keeps a whole snapshot of the state before an edit, but only the
// newest snapshot of each stack is kept whole: every older one is stored as the byte-wise
// XOR against the snapshot above it, which is mostly zero bytes, and every entry at rest is
// compressed. So long histories stay small and an operation only ever uncompresses the
// entries at the top of the stacks.
//
// Used on the thread of the user interface only.
#pragma once

#include "host/tasks/device_noise_profile_with_attrs.h"
#include "host/tasks/user_filter_parameters_with_attrs.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QMenu;

namespace brelka {

struct HistoryEntry {
    int64_t id = 0;
    QString undoText;
    QString redoText;
    // `data` holds the XOR against the snapshot of the entry above it in its stack.
    bool isDelta = false;
    bool isCompressed = false;
    QByteArray data;
};

using HistoryStack = std::vector<std::unique_ptr<HistoryEntry>>;

// The menus list at most this many steps of a stack, newest first.
inline constexpr int kHistoryMenuSteps = 20;

template <typename T>
class History {
public:
    History() = default;
    History(const History& other) { *this = other; }
    // Deep copies of every entry of both stacks, flags and bytes as they are; the ids go on
    // from the source's lastId.
    History& operator=(const History& other);
    virtual ~History() = default;

    // Records the state before an edit; the redo stack is emptied.
    void push(const T& before, const QString& undoText, const QString& redoText);
    // The state of the newest undo (redo) step; `current` takes its place on the other
    // stack. Called only when the stack has entries.
    T undo(const T& current);
    T redo(const T& current);
    // Undoes (or redoes) every step down to (or up to) and including step `id`; an id in
    // neither stack answers `current` and changes nothing.
    T goTo(int64_t id, const T& current);

    // The ids go on from lastId after clearing.
    void clear();
    void clearUndo();
    void clearRedo();

    // Each menu cleared and filled newest first: a checkable action per step with the step's
    // text and its id as data (qlonglong), then a disabled "..." when more steps remain.
    void fillMenus(QMenu* undoMenu, QMenu* redoMenu) const;

    // Oldest first.
    const HistoryStack& undoStack() const { return undoStack_; }
    const HistoryStack& redoStack() const { return redoStack_; }
    int64_t lastId() const { return lastId_; }

private:
    HistoryStack undoStack_;
    HistoryStack redoStack_;
    int64_t lastId_ = 0;
};

extern template class History<DeviceNoiseProfileWithAttrs>;
extern template class History<UserFilterParametersWithAttrs>;

// The state an entry holds, rebuilt from its stored bytes (uncompressed first when needed);
// the entry must hold a whole snapshot.
DeviceNoiseProfileWithAttrs& restoreHistoryState(DeviceNoiseProfileWithAttrs& state, const HistoryEntry& entry);
UserFilterParametersWithAttrs& restoreHistoryState(UserFilterParametersWithAttrs& state, const HistoryEntry& entry);

// The installed physical memory in bytes; the preferences size the preview cache from it.
uint64_t physicalMemorySize();

}  // namespace brelka
