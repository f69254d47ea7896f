// SPDX-License-Identifier: LicenseRef-Quor
// The tooth numbering popover: start the AI numbering, its note and the renumber warning.
#pragma once

#include <QtWidgets/QWidget>

namespace quor::workspace {

class ToolbarHost;

/// A 300 pt column: "Пронумеровать зубы" (or "… заново" once labels exist), the note
/// on what the AI does, and, when the user has corrected numbers by hand, the warning
/// that a renumbering replaces them. The button closes the popover, then starts the
/// numbering.
class ToothNumberingPanel : public QWidget {
    Q_OBJECT
public:
    explicit ToothNumberingPanel(ToolbarHost& host, QWidget* parent = nullptr);
};

} // namespace quor::workspace
