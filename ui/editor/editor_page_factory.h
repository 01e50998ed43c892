// The editor window's source of its concrete pages. The window's target sits below the
// pages' own, so the pages register a creator per page number (the noise-profile page as
// 1, the filter-settings page as 2) and the window asks for them while it builds its form.
// A page number without a creator gives no page: the window keeps that entry empty.
//
//   registerEditorPage(kPreviewPage, [](QWidget* parent) -> CommonEditorPage* {
//       return new PreviewPage(parent);
//   });
//   CommonEditorPage* page = createEditorPage(kPreviewPage, tab);   // null when none
#pragma once

#include <functional>

class QWidget;

namespace brelka {

class CommonEditorPage;

// Answers a new page with the given parent; the window attaches it afterwards.
using EditorPageCreator = std::function<CommonEditorPage*(QWidget* parent)>;

// Installs (or, with an empty creator, removes) the creator of a page number (0 to 3);
// answers the previous one. Interface thread only.
EditorPageCreator registerEditorPage(int pageNumber, EditorPageCreator creator);
// A new page for the page number, or null when no creator is registered for it.
CommonEditorPage* createEditorPage(int pageNumber, QWidget* parent);
bool editorPageRegistered(int pageNumber);

// Registers creators for a scope and puts the previous ones back (tests).
class ScopedEditorPage {
public:
    ScopedEditorPage(int pageNumber, EditorPageCreator creator)
        : pageNumber_(pageNumber), previous_(registerEditorPage(pageNumber, std::move(creator))) {}
    ~ScopedEditorPage() { registerEditorPage(pageNumber_, std::move(previous_)); }
    ScopedEditorPage(const ScopedEditorPage&) = delete;
    ScopedEditorPage& operator=(const ScopedEditorPage&) = delete;

private:
    int pageNumber_;
    EditorPageCreator previous_;
};

}  // namespace brelka
