// SPDX-License-Identifier: LicenseRef-Quor
// The release notes of the start screen and which of them is open.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quor::home {

/// One release note: a stable key, a one-line title and its explanation.
struct WhatsNewItem {
    std::string id;
    std::string title;
    std::string text;
};

/// The notes of the current release, in display order.
const std::vector<WhatsNewItem>& whatsNewItems();
/// The release the notes describe.
inline constexpr char whatsNewRelease[] = "2.4";

/// Whether the list is shown and which note is open; lives with the start screen
/// (not stored). Collapsing forgets the open note.
struct WhatsNewState {
    bool isExpanded = false;
    std::optional<std::string> expandedItemID;

    void toggle();
    /// A click on a note's row: closes it when open, else opens it (closing any other).
    void clickItem(const std::string& id);
    bool isOpen(const std::string& id) const { return expandedItemID && *expandedItemID == id; }
};

/// The collapsible what's-new block: a heading with "Показать"/"Скрыть" and, while
/// expanded, a rule and the notes in one or two columns. It shows `state` and
/// emits `stateChanged` after a click changed it. Main thread.
class WhatsNewSection : public QWidget {
    Q_OBJECT
public:
    explicit WhatsNewSection(QWidget* parent = nullptr);

    const WhatsNewState& state() const { return m_state; }
    void setState(const WhatsNewState& state);
    void setTwoColumns(bool twoColumns);
    bool twoColumns() const { return m_twoColumns; }

signals:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void fitNoteTexts();

    WhatsNewState m_state;
    bool m_twoColumns = false;
};

} // namespace quor::home
