// SPDX-License-Identifier: LicenseRef-Quor
// The tooth report sheet's right column: series picker, one enlarged slice, navigation, thumbnails.
#pragma once

#include <QtWidgets/QWidget>

#include <vector>

class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace quor::ui {
class QuorIconButton;
class QuorSegmented;
class QuorSlider;
} // namespace quor::ui

namespace quor::report {

class ToothReportSheet;

/// Shows the sheet's last report and writes only the sheet's series and slice indices:
/// the series picker, the caption, the slice with its offset, previous / slider / next
/// with "i / n", and a strip of thumbnails that scrolls the current one to its centre
/// (0.15 s ease-out). Left and right arrows step the slices. While there is no report
/// it says what the sheet waits for.
class ToothReportBrowser : public QWidget {
    Q_OBJECT
public:
    explicit ToothReportBrowser(ToothReportSheet& sheet, QWidget* parent = nullptr);

    /// Follows the sheet's state.
    void refresh();

    QString waitingText() const;
    QString captionText() const;
    QString counterText() const;
    ui::QuorSegmented* seriesPicker() const { return m_picker; }
    ui::QuorIconButton& previousButton() const { return *m_previous; }
    ui::QuorIconButton& nextButton() const { return *m_next; }
    ui::QuorSlider& slider() const { return *m_slider; }
    QScrollArea& strip() const { return *m_strip; }
    /// The thumbnail buttons of the current series.
    const std::vector<QWidget*>& thumbButtons() const { return m_thumbs; }
    /// Where the strip is animating to (or stands).
    int stripTarget() const { return m_stripTarget; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeNavigation();
    void rebuildSeries();
    void rebuildStrip();
    void scrollStripToCurrent(bool animated);

    ToothReportSheet& m_sheet;
    QStackedLayout* m_stack = nullptr;
    QLabel* m_waitingLabel = nullptr;
    QVBoxLayout* m_pickerRow = nullptr;
    ui::QuorSegmented* m_picker = nullptr;
    QLabel* m_caption = nullptr;
    class SliceView* m_slice = nullptr;
    ui::QuorIconButton* m_previous = nullptr;
    ui::QuorSlider* m_slider = nullptr;
    ui::QuorIconButton* m_next = nullptr;
    QLabel* m_counter = nullptr;
    QScrollArea* m_strip = nullptr;
    QPropertyAnimation* m_stripAnimation = nullptr;
    std::vector<QWidget*> m_thumbs;
    int m_stripTarget = 0;
    int m_shownGeneration = -1;
    int m_shownSeries = -1;
    int m_shownSlice = -1;
};

} // namespace quor::report
