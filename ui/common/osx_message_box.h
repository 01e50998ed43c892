// The plug-in's message box: the toolkit's box with the product icon, a label for the
// informative text that is wide enough for a 60-character line and wraps longer ones, and
// the plug-in's margins.
#pragma once

#include <QMessageBox>

namespace brelka {

class OSXMessageBox : public QMessageBox {
public:
    // Both texts are shown as plain text, so names holding "<" or "&" appear as written.
    OSXMessageBox(QWidget* parent, const QString& text, const QString& informativeText);
};

}  // namespace brelka
