// VariantGUIManager: the editor window's controller of the variants: the comparison mode,
// the Va&riant menu, the keys 1 to 9 that activate the variant of that number, and copying
// another variant's noise profile or filter settings into the active one as one undo step.
#pragma once

#include <QList>
#include <QObject>

class QShortcut;

namespace brelka {

class BaseFiltrationTaskEditorForm;

class VariantGUIManager : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxVariants = 4;

    explicit VariantGUIManager(BaseFiltrationTaskEditorForm* editorWindow);
    ~VariantGUIManager() override;

    // Connects the window and the Va&riant menu; the menu's items exist by then.
    void attachToEditor(BaseFiltrationTaskEditorForm* editorWindow);
    bool isComparing() const { return comparing_; }
    const QList<QShortcut*>& variantShortcuts() const { return variantShortcuts_; }

signals:
    // Emitted whenever the mode is set, also to the value it had.
    void comparisonToggled(bool isComparing);

public slots:
    void duplicateVariant();
    void toggleComparison(bool isComparing);

private slots:
    void onEditorControlsStateChanged();
    void onEditorModeChanged();
    void onVariantShortcutActivated();
    void onToggleCompareTriggered();
    void onRemoveVariantTriggered();
    void onVariantMenuAboutToShow();
    void onCopyProfileTriggered();
    void onCopyPresetTriggered();

private:
    bool pageSupportsVariants() const;
    bool usable() const { return comparing_ && pageSupportsVariants(); }
    int variantCount() const;
    void updateMenuState();
    void updateShortcuts();

    BaseFiltrationTaskEditorForm* editorWindow_ = nullptr;
    bool comparing_ = false;
    QList<QShortcut*> variantShortcuts_;
};

}  // namespace brelka
