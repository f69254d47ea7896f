// SPDX-License-Identifier: LicenseRef-Quor
// The top toolbar of the dental workspace with the rows that appear under it.
#pragma once

#include "planning/Measurement.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <map>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace quor::ui {
class QuorGlass;
class QuorGlassBar;
class QuorIconButton;
class QuorIconMenu;
class QuorPopover;
class Tween;
} // namespace quor::ui

namespace quor::workspace {

class ToolbarHost;
class ToolbarSecondRow;
struct ToolbarState;

/// The command strip over the workspace's panes. Top to bottom: the main bar (tools,
/// delete-all, filters, resets, scan toggle, tooth numbering, notes, the "more" menu),
/// the option row of the current tool or the remarks row, the note editor, the
/// message bubble and the spacing warning; while the workspace hides the toolbar only
/// the small bar that shows it again. It keeps no state: it redraws from the host's
/// state and sends every press to the host. Popovers and confirmations follow the
/// workspace's flags (filters, numbering, navigator, delete-all). Each piece's frame
/// under `root` is offered by `pieceFrames` so the panes can leave those clicks alone.
class MPRToolbar : public QWidget {
    Q_OBJECT
public:
    /// Keys of the pieces in `pieceFrames`.
    enum PieceKey { collapsedBar = 0, mainBar, secondRow, messageBubble, spacingBanner, toothNotesRow, noteEditor };

    explicit MPRToolbar(ToolbarHost& host, QWidget* parent = nullptr);
    ~MPRToolbar() override;

    /// The frames of the pieces on screen in `root`'s coordinates, by key.
    std::map<int, QRectF> pieceFrames(const QWidget* root) const;
    /// The width of the main bar's button row.
    double rowWidth() const;
    /// A hide or show is still fading (the old look into the new one, ease-in-out 0.18 s).
    bool isCrossFading() const;

    ui::QuorIconButton* toolButton(planning::MeasurementTool tool) const;
    ui::QuorIconButton* button(const QString& accessibleName) const;
    ui::QuorIconMenu* moreMenu() const { return m_more; }
    ToolbarSecondRow* optionRow() const { return m_secondRow; }
    ui::QuorPopover* openPopover() const;
    QMessageBox* openConfirmation() const;
    QWidget* piece(PieceKey key) const;

signals:
    /// A piece appeared, moved, resized or disappeared.
    void framesChanged();
    void rowWidthChanged(double width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildMainBar();
    void buildNumberingGroup(QWidget* bar);
    void refresh();
    void refreshSecondRow(const ToolbarState& state);
    /// Tells the second row the width it has: the window's (the toolbar's parent's), less
    /// the insets of the glass that holds the row now.
    void updateSecondRowWidth();
    void refreshMessages(const ToolbarState& state);
    void syncPopovers(const ToolbarState& state);
    void syncConfirmations(const ToolbarState& state);
    void watch(QWidget* piece);
    void showPiece(QWidget* piece, bool shown);
    void crossFade();
    QWidget* numberingPanel();
    QWidget* filtersPanel();
    QWidget* navigatorPanel();

    ToolbarHost& m_host;
    QVBoxLayout* m_stack;
    ui::QuorGlassBar* m_collapsed;
    ui::QuorGlassBar* m_mainBar;
    std::map<planning::MeasurementTool, ui::QuorIconButton*> m_tools;
    ui::QuorIconButton* m_trash = nullptr;
    ui::QuorIconButton* m_filters = nullptr;
    ui::QuorIconButton* m_scan = nullptr;
    ui::QuorIconButton* m_numbering = nullptr;
    ui::QuorIconButton* m_badges = nullptr;
    ui::QuorIconButton* m_navigator = nullptr;
    ui::QuorIconButton* m_teethList = nullptr;
    ui::QuorIconButton* m_notes = nullptr;
    ui::QuorIconMenu* m_more = nullptr;
    ui::QuorGlassBar* m_toolsGlass;  ///< the option row of the nerve, implant and miniscrew tools
    ui::QuorGlass* m_remarksGlass;   ///< the remarks row of the other tools
    ToolbarSecondRow* m_secondRow;
    QPointer<QWidget> m_notesRow;
    QPointer<QWidget> m_noteEditor;
    QWidget* m_bubble;
    QLabel* m_bubbleText;
    QWidget* m_banner = nullptr;
    bool m_hold = false;
    std::optional<bool> m_shownHidden; ///< the hidden flag last shown
    QPointer<QWidget> m_fadeGhost;
    QPointer<QGraphicsOpacityEffect> m_fadeEffect;
    QPointer<ui::Tween> m_fade;
    QPointer<ui::QuorPopover> m_filtersPopover;
    QPointer<ui::QuorPopover> m_numberingPopover;
    QPointer<ui::QuorPopover> m_navigatorPopover;
    QPointer<QMessageBox> m_markupConfirm;
    QPointer<QMessageBox> m_implantsConfirm;
};

} // namespace quor::workspace
