// The message boxes of the plug-in: information, error and confirmation. Each shows its
// kind ("Information", "Error", "Confirm") as the main text and the message as the
// informative text, takes dialogParent() as its parent, runs modally and returns when the
// user closed it.
#pragma once

#include <QMessageBox>
#include <QString>

#include <string>

namespace brelka {

// The message gets break points (insertBreakPoints, limit 60) so that long paths wrap.
int showInformation(const QString& message);
int showInformation(const char* utf8Message);
int showInformation(const std::string& utf8Message);
int showError(const QString& message);
int showError(const char* utf8Message);
// Yes or No. A non-empty Yes or No text replaces that button's caption.
QMessageBox::StandardButton askConfirmation(const QString& message);
QMessageBox::StandardButton askConfirmation(const QString& message, const QString& yesText,
                                            const QString& noText);

// "Frame is too small. It should be at least <width>x<height> pixels large."
QString frameTooSmallMessage(int minimumWidth, int minimumHeight);
void showFrameTooSmall(int minimumWidth, int minimumHeight);

// The system alert with the product name as its title, for the start-up before the
// toolkit can show boxes of its own (through uiHooks().showNativeAlert).
void showNativeAlert(const char* utf8Message);

}  // namespace brelka
