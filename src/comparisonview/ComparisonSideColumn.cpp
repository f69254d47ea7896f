// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonSideColumn.h"

#include "comparisonview/ComparisonCards.h"
#include "comparisonview/ComparisonLibraryPicker.h"
#include "comparisonview/ComparisonMPRGrid.h"
#include "comparisonview/ComparisonStacking.h"
#include "comparisonview/ComparisonTexts.h"
#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "library/LibraryStore.h"
#include "ui/Palette.h"
#include "ui/QuorBanner.h"
#include "ui/QuorButton.h"
#include "ui/QuorIconButton.h"

#include <QPainter>

namespace quor::comparisonview {

namespace {

/// The dim layer behind a side's request card; it swallows clicks meant for the side.
class DimLayer final : public QWidget {
public:
    // Reparenting the card makes Qt delete it together with the layer, so the column has only the
    // layer to manage.
    DimLayer(QWidget* card, QWidget* parent) : QWidget(parent), m_card(card) { card->setParent(this); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui::Palette::quorScrim());
    }
    void resizeEvent(QResizeEvent*) override
    {
        // Leaves 12 pixels free on each side and centres the card: in a layer 300 wide, a card
        // wanting 400 gets 276 and starts at x = 12. The lower limit of 1 keeps the size positive
        // in a very small column.
        const QSize hint = m_card->sizeHint().boundedTo(QSize(std::max(width() - 24, 1), std::max(height() - 24, 1)));
        m_card->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    }

private:
    QWidget* m_card;
};

} // namespace

ComparisonSideColumn::ComparisonSideColumn(ComparisonView& view, ComparisonSide side, QWidget* parent)
    : QWidget(parent), m_view(view), m_side(side)
{
    // Without this the widget would not paint its palette's window colour, and the black set below
    // would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    auto* library = new ui::QuorFloatingIconButton(QStringLiteral("books.vertical"),
                                                   QStringLiteral("Выбрать исследование из библиотеки"), true, this);
    connect(library, &ui::QuorFloatingIconButton::clicked, this, [this] { m_view.showLibraryPicker(m_side); });
    m_libraryButton = library;
    // Comes last because refresh and layoutChildren use m_libraryButton without a null check.
    refresh();
}

// Brings the column in line with the screen and the workspace, and can be repeated freely. Content
// and overlay each remember a key and are rebuilt only when it changes; enabled states, picker
// data and geometry are updated on each call.
void ComparisonSideColumn::refresh()
{
    ComparisonWorkspace& ws = m_view.workspace();
    library::LibraryStore& store = m_view.store();
    const std::optional<std::string> id = m_view.seriesID(m_side);
    // Stays null for an id the library does not hold; the side then shows its empty slot, titled
    // from that id.
    const dicom::DicomSeriesPtr series = id ? findLibrarySeries(store.patients(), *id) : nullptr;
    ComparisonMPRState& state = ws.mprState(m_side);
    const bool busy = m_view.isSideBusy(m_side);

    // The side's load, once per series id the side has not asked for yet (a failed load
    // waits for the retry instead of starting again on every change).
    if (series && state.requestedSeriesID() != id)
        state.loadSeries(id, m_view.volumeSource(), false);

    const ComparisonSlotTexts texts = comparisonSlotTexts(store, m_side, id);
    const bool primaryEmpty = !ws.primarySeriesID();
    // The state's address is part of the key because the grid is built on that state object and
    // has to be rebuilt if the side gets another one. The empty slot's key includes primaryEmpty
    // because it changes the look of a button.
    std::string key = series ? "grid:" + *id + ":" + std::to_string(reinterpret_cast<std::uintptr_t>(&state))
                             : "empty:" + texts.title + "|" + texts.subtitle + "|" + (primaryEmpty ? "1" : "0");
    if (key != m_contentKey) {
        delete m_content;
        // m_grid or m_empty points to the widget just deleted, so all three pointers are cleared
        // together.
        m_content = nullptr;
        m_grid = nullptr;
        m_empty = nullptr;
        m_contentKey = key;
        if (series) {
            ComparisonGridOptions options;
            // The callbacks go through the view when called, so they give current answers without
            // a rebuild. The filter mode and strength below are plain values, read once when the
            // grid is built.
            ComparisonView* view = &m_view;
            const ComparisonSide side = m_side;
            options.title = [view, side, id = *id] {
                // The title follows the series the state actually holds and uses the requested id
                // only while the state has none.
                const auto& stateID = view->workspace().mprState(side).seriesID();
                return comparisonStudyTitle(view->store(), stateID.value_or(id));
            };
            options.windowLevelEnabled = [view] { return view->bothSidesLoaded(); };
            options.toolbarFrame = [view] { return view->toolbarFrame(); };
            options.filterMode = m_view.filterMode();
            options.filterStrength = m_view.filterStrength();
            if (m_side == ComparisonSide::secondary)
                options.densityMap = [view] { return view->workspace().secondaryDensityMap(); };
            // The automatic load skips an id already asked for, so after a failure this is how the
            // same series is requested again.
            options.onRetry = [view, side, id = *id] {
                view->workspace().mprState(side).loadSeries(id, view->volumeSource(), true);
            };
            m_grid = new ComparisonMPRGrid(ws, state, std::move(options), this);
            m_content = m_grid;
        } else {
            QList<QWidget*> actions;
            auto* open = new ui::QuorButton(QStringLiteral("Открыть КТ"),
                                            (m_side == ComparisonSide::secondary && primaryEmpty)
                                                ? ui::QuorButtonKind::ghost
                                                : ui::QuorButtonKind::primary);
            open->setIcon(QStringLiteral("square.and.arrow.down"));
            connect(open, &ui::QuorButton::clicked, this, [this] { m_view.openSideFromDisk(m_side); });
            auto* library = new ui::QuorButton(QStringLiteral("Библиотека"), ui::QuorButtonKind::ghost);
            library->setIcon(QStringLiteral("books.vertical"));
            connect(library, &ui::QuorButton::clicked, this, [this] { m_view.showLibraryPicker(m_side); });
            actions << open << library;
            m_empty = new ui::QuorEmptyState(QString::fromStdString(texts.symbol), QString::fromStdString(texts.title),
                                             QString::fromStdString(texts.subtitle), 18, false, actions, this);
            m_content = m_empty;
        }
        // A child created after its parent became visible stays hidden until it is shown
        // explicitly.
        m_content->show();
    }
    if (m_empty)
        m_empty->setEnabled(!busy);
    m_libraryButton->setEnabled(!busy);

    // The picker of this side.
    const bool pickerShown = m_view.pickerSide() == m_side;
    const ComparisonSide other = m_side == ComparisonSide::primary ? ComparisonSide::secondary : ComparisonSide::primary;
    if (pickerShown && !m_picker) {
        m_picker = new ComparisonLibraryPicker(store, m_side, busy, m_view.seriesID(other), this);
        ComparisonView* view = &m_view;
        m_picker->onSelect = [view](const std::string& seriesID, ComparisonSide side) {
            view->loadSideFromLibrary(seriesID, side);
        };
        m_picker->onClose = [view] { view->closeLibraryPicker(); };
        m_picker->show();
    } else if (!pickerShown && m_picker) {
        // Refresh may be running inside one of the picker's own callbacks, so it is deleted later,
        // from the event loop, and hidden meanwhile.
        m_picker->deleteLater();
        m_picker->hide();
        m_picker = nullptr;
    }
    if (m_picker) {
        // The picker outlives single refreshes, so the busy state and the other side's series are
        // passed on again each time.
        m_picker->setLoading(busy);
        m_picker->setOtherSeriesID(m_view.seriesID(other));
    }

    // The request overlay: the loading label while this side's request runs, else its failure.
    std::string overlayKey;
    const auto& failures = ws.requestFailures();
    const auto failure = failures.find(m_side);
    // A running request wins over an earlier failure. The failure key contains the message, so a
    // failure with a different text gets a new card.
    if (ws.loadingSide() == m_side)
        overlayKey = "loading";
    else if (failure != failures.end())
        overlayKey = "failure:" + failure->second.message;
    if (overlayKey != m_overlayKey) {
        delete m_overlay;
        m_overlay = nullptr;
        m_overlayKey = overlayKey;
        if (overlayKey == "loading") {
            m_overlay = new DimLayer(new ComparisonLoadingLabel, this);
        } else if (!overlayKey.empty()) {
            ComparisonView* view = &m_view;
            const ComparisonSide side = m_side;
            // Copied, so the card's retry does not depend on an entry of the failures map that may
            // be gone by then. The iterator is valid here, since a key that is neither empty nor
            // "loading" comes only from a found failure.
            const ComparisonRetryRequest retry = failure->second.retry;
            m_overlay = new DimLayer(new ComparisonFailureCard(
                                         failure->second.message, [view, side, retry] { view->retrySideRequest(retry, side); },
                                         [view, side] { view->dismissSideFailure(side); }),
                                     this);
        }
        if (m_overlay)
            m_overlay->show();
    }
    // The content key tells only which series and state are shown, so changes within them reach
    // the grid through this call.
    if (m_grid)
        m_grid->refresh();
    // Widgets created above have no geometry yet, and no resize event will necessarily follow.
    layoutChildren();
}

void ComparisonSideColumn::layoutChildren()
{
    if (m_content)
        m_content->setGeometry(rect());
    const QSize button = m_libraryButton->sizeHint();
    m_libraryButton->setGeometry(width() - 14 - button.width(), height() - 14 - button.height(), button.width(),
                                 button.height());
    if (m_picker)
        m_picker->setGeometry(rect());
    if (m_overlay)
        m_overlay->setGeometry(rect());
    // The request overlay goes on top so that it also covers the picker and the library button.
    // Those not present are null and skipped.
    raiseInOrder({m_libraryButton, m_picker, m_overlay});
}

void ComparisonSideColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

} // namespace quor::comparisonview
