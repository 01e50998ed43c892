// The open-file and save-file dialogs of the interface, run through uiHooks().
#pragma once

#include <QFileDialog>
#include <QString>

class QWidget;

namespace brelka {

// The chosen path with white space trimmed at both ends; empty when cancelled.
QString openFileDialog(QWidget* parent, const QString& caption, const QString& folder,
                       const QString& filter, QString* selectedFilter = nullptr,
                       QFileDialog::Options options = {});
QString saveFileDialog(QWidget* parent, const QString& caption, const QString& folder,
                       const QString& filter, QString* selectedFilter = nullptr,
                       QFileDialog::Options options = {});

}  // namespace brelka
