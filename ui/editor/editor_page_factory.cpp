/*
 * Keeps one page creator per page number in a table and calls it on request. Registering swaps the
 * new creator in and hands the old one back, so a caller can restore it later; a number outside
 * the table changes nothing and gets an empty answer.
 */
#include "ui/editor/editor_page_factory.h"

#include "ui/editor/base_filtration_task_editor_form.h"

#include <array>
#include <utility>

namespace brelka {
namespace {

std::array<EditorPageCreator, kEditorPageCount>& creators() {
    // Built on first use, so a registration made during static initialisation already finds the
    // table.
    static std::array<EditorPageCreator, kEditorPageCount> table;
    return table;
}

bool validPageNumber(int pageNumber) { return pageNumber >= 0 && pageNumber < kEditorPageCount; }

}  // namespace

EditorPageCreator registerEditorPage(int pageNumber, EditorPageCreator creator) {
    if (!validPageNumber(pageNumber)) return {};
    return std::exchange(creators()[size_t(pageNumber)], std::move(creator));
}

CommonEditorPage* createEditorPage(int pageNumber, QWidget* parent) {
    if (!editorPageRegistered(pageNumber)) return nullptr;
    return creators()[size_t(pageNumber)](parent);
}

bool editorPageRegistered(int pageNumber) {
    return validPageNumber(pageNumber) && bool(creators()[size_t(pageNumber)]);
}

}  // namespace brelka
