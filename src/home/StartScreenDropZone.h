// SPDX-License-Identifier: LicenseRef-Quor
// The dashed drop-zone panel at the top of the start screen.
#pragma once

#include "ui/Motion.h"

#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <atomic>
#include <memory>
#include <vector>

namespace quor::home {

/// What may be dropped, in chip order.
QStringList dropZoneChips();

/// Shows where to drop a study; the drop itself is taken by the whole window.
/// Follows `fileHovering`: the icon lifts, the dashes shorten and the panel grows
/// slightly. At most 720 points wide, `height` points high. Main thread.
class StartScreenDropZone : public QWidget {
    Q_OBJECT
public:
    explicit StartScreenDropZone(int height, QWidget* parent = nullptr);
    void setZoneHeight(int height);
    void setFileHovering(bool hovering);
    bool fileHovering() const { return m_hovering; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The panel at rest (tint, dashed outline and icon, without the texts) for one
    /// size, device pixel ratio and accent; pictures are compared by these.
    struct RestPicture {
        QSize size;
        qreal devicePixelRatio = 1;
        QColor accent;
        double titleHeight = 0;
        QImage image;
        bool sameLook(const RestPicture& other) const;
    };
    /// Paints `picture.image` for its size, ratio and accent.
    static void render(RestPicture& picture);

    /// A resting picture drawn on a worker thread.
    struct PictureJob {
        RestPicture picture;
        std::atomic<bool> done = false;
        bool failed = false; ///< written before `done`; the zone is then painted directly
    };
    /// The resting look at the zone's present size.
    RestPicture restLook() const;
    /// The height of the title's line.
    double titleHeight() const;
    /// Starts drawing `look` on a worker unless it is kept or a drawing is on its way.
    void prepareRestPicture(const RestPicture& look);
    /// The kept picture of this look, or null while it is not drawn yet (the zone then
    /// draws itself directly and, if nothing is on its way, starts the picture).
    const QImage* restPicture(const RestPicture& wanted);

    int m_height;
    bool m_hovering = false;
    ui::Tween m_panel; ///< ease-out 0.16 s
    ui::Tween m_icon;  ///< spring
    mutable double m_titleHeight = -1; ///< the title line's height, measured on first use
    std::vector<RestPicture> m_pictures; ///< the latest few sizes
    std::shared_ptr<PictureJob> m_job; ///< the picture being drawn, if any
};

/// The notice under the start screen asking to report studies that did not open;
/// only "поддержку" is a link (to the support address). The sentence is centred in a
/// column at most 720 points wide between 24-point sides, 14 points above the bottom.
/// It is laid out with one text layout per width: a rich-text label builds a text
/// document and lays it out several times before the window's first frame.
class StartScreenSupportNotice : public QWidget {
    Q_OBJECT
public:
    /// The support channel the link opens.
    static constexpr char supportAddress[] = "https://quor.example/support";
    explicit StartScreenSupportNotice(QWidget* parent = nullptr);
    ~StartScreenSupportNotice() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    /// Whether `point`, in the notice's coordinates, is on the link's words.
    bool isOnLink(const QPointF& point) const;

signals:
    /// The link was clicked; the start screen opens the address.
    void linkActivated(const QString& address);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Layout;
    /// The sentence broken into lines for a notice `width` wide, placed in the notice.
    const Layout& layoutFor(int width) const;

    QString m_sentence;
    int m_linkStart = 0;
    int m_linkLength = 0;
    mutable std::unique_ptr<Layout> m_layout;
};

} // namespace quor::home
