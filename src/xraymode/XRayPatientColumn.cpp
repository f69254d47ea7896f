// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayPatientColumn.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorLinkButton.h"
#include "ui/QuorStatus.h"
#include "xraymode/XRayPalette.h"

#include <QtCore/QLocale>
#include <QtGui/QAccessible>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace quor::xraymode {

using ui::Palette;

namespace {

// Builds and paints the left column and keeps it in step with the review. The constructor lays out
// the card header and the image strip once; after that each `changed` signal of the review runs
// `refresh`, which reads the workspace again and reuses, makes or deletes strip cards by image id.
// Cards hold no link to the review: their click, menu and deletion callbacks are wired in
// `refresh` and lead back to the review, the workspace or the owner's menu hook. Mouse and
// assistive technology end in the same signal and callback.
QColor muted()
{
    return Palette::highContrast() ? QColor(196, 204, 216) : QColor(166, 176, 190);
}

QString colourCss(const QColor& colour)
{
    // Alpha goes in as 0 to 255, as `QColor::alpha` gives it: the normal muted colour becomes
    // "color: rgba(166,176,190,255);".
    return QStringLiteral("color: rgba(%1,%2,%3,%4);")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// The open card's name: a plain press-scale button, cut at the end on one line.
class CardNameButton : public ui::QuorControl {
public:
    explicit CardNameButton(QWidget* parent) : ui::QuorControl(parent) { setFixedHeight(20); }
    void setName(const QString& name)
    {
        m_name = name;
        // The help and the accessible name carry the whole name, since the painted one may be cut
        // with an ellipsis.
        setHelp(name);
        setAccessibleName(name);
        update();
    }

protected:
    void paintFace(QPainter& painter) override
    {
        painter.setFont(ui::uiFont(13, QFont::Medium));
        painter.setPen(Palette::quorText());
        const QFontMetricsF metrics(painter.font());
        painter.drawText(QRectF(rect()), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(m_name, Qt::ElideRight, width()));
    }
    double faceOpacity() const override { return isEnabled() ? 1.0 : 0.45; }

private:
    QString m_name;
};

// What assistive technology reads of a strip card: a button that is selectable and
// selected with its image, pressed to select, and with the deletion as a named action.
class AccessibleStripCard : public QAccessibleWidget {
public:
    explicit AccessibleStripCard(XRayStripCard* card) : QAccessibleWidget(card, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // Read from the card at each query, so nothing here has to be kept up to date when the
        // selection moves.
        state.selected = card()->selected();
        return state;
    }
    // The painted comparison badge is read as the card's description.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description && card()->compared())
            return QStringLiteral("Снимок для сравнения");
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override
    {
        return {pressAction(), XRayStripCard::deleteActionName()};
    }
    void doAction(const QString& name) override
    {
        // Pressing emits the card's own `clicked`, so it runs the same selection handler as a
        // mouse click. Names that are not handled here go to the base class.
        if (name == pressAction())
            emit card()->clicked();
        else if (name == XRayStripCard::deleteActionName())
            card()->requestDeletion();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    XRayStripCard* card() const { return static_cast<XRayStripCard*>(widget()); }
};

QAccessibleInterface* accessibleStripCard(const QString& className, QObject* object)
{
    // The class name is compared as text and must follow any rename of the card or its namespace;
    // otherwise the cards silently fall back to Qt's standard interface. The match is also what
    // justifies the static_cast below. Null leaves the object to other factories.
    if (className == QLatin1String("quor::xraymode::XRayStripCard") && object && object->isWidgetType())
        return new AccessibleStripCard(static_cast<XRayStripCard*>(object));
    return nullptr;
}

} // namespace

QString XRayStripCard::deleteActionName()
{
    return QStringLiteral("Удалить снимок");
}

void XRayStripCard::requestDeletion()
{
    if (onDelete)
        onDelete();
}

XRayStripCard::XRayStripCard(const XRayImage& image, QWidget* parent)
    : ui::QuorControl(parent), m_id(image.id), m_title(QString::fromStdString(image.title)), m_thumbnail(image.thumbnail)
{
    // A function-local static, so the factory is installed once per process, when the first card
    // is made, however many cards follow.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleStripCard);
        return true;
    }();
    (void)factoryInstalled;
    setHelp(m_title);
    setAccessibleName(m_title);
    // Top margin, thumbnail, gap, caption and bottom margin, 126 in all. `paintFace` draws with
    // the same numbers (thumbnail from 6 to 98, caption from 104 to 120), so change both together.
    setFixedHeight(6 + 92 + 6 + 16 + 6);
}

// Takes everything about a card that may change after it is made. `refresh` calls it on kept and
// new cards alike; the title and the thumbnail stay as the constructor got them.
void XRayStripCard::setLook(bool selected, bool compared, int exifOrientation)
{
    if (selected != m_selected && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    m_selected = selected;
    m_compared = compared;
    m_orientation = exifOrientation;
    update();
}

void XRayStripCard::paintFace(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the outline, one pixel wide, falls on whole pixels and is
    // not cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 14, 14);
    painter.fillPath(shape, m_selected ? Palette::withOpacity(Palette::quorAccent(), 0.14) : Palette::white(0.05));
    painter.setPen(QPen(m_selected ? Palette::withOpacity(Palette::quorAccent(), 0.55) : Palette::white(0.07), 1));
    painter.drawPath(shape);
    const QRectF frame(6, 6, width() - 12, 92);
    QPainterPath thumbShape;
    thumbShape.addRoundedRect(frame, 8, 8);
    painter.fillPath(thumbShape, Qt::black);
    if (!m_thumbnail.isNull()) {
        // The turn is made on a copy at paint time, so the stored thumbnail stays as delivered and
        // a new orientation never adds to the last one. The fit uses the turned size: on a card
        // 150 wide the frame is 138 by 92, so a 200 by 100 thumbnail is drawn 138 by 69, and after
        // a quarter turn 46 by 92, centred in both cases.
        const QImage shown = m_thumbnail.transformed(orientationTransform(m_orientation));
        QSizeF size = QSizeF(shown.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2,
                            size.width(), size.height());
        // The rounded clip must end with the picture: the caption lies below the frame and would
        // be clipped away without the restore.
        painter.save();
        painter.setClipPath(thumbShape);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, shown);
        painter.restore();
    }
    const QRectF caption(6, frame.bottom() + 6, width() - 12, 16);
    painter.setFont(ui::uiFont(12, m_selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(Palette::quorText());
    double badge = 0;
    if (m_compared) {
        // The mark is 14 wide and 4 more keep the title off it. With a caption of 138, a compared
        // card leaves 120 for the title.
        badge = 18;
        const QRectF mark(caption.right() - 14, caption.top() + 2, 14, 11);
        painter.setPen(QPen(Palette::quorAccent(), 1.3));
        painter.drawRoundedRect(mark, 2, 2);
        painter.drawLine(QPointF(mark.center().x(), mark.top()), QPointF(mark.center().x(), mark.bottom()));
        // Drawing the mark changed the pen to the accent colour; the title below needs the text
        // colour again.
        painter.setPen(Palette::quorText());
    }
    const QFontMetricsF metrics(painter.font());
    painter.drawText(caption.adjusted(0, 0, -badge, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(m_title, Qt::ElideMiddle, caption.width() - badge));
}

void XRayStripCard::contextMenuEvent(QContextMenuEvent* event)
{
    // The hook is optional; a card without one ignores the request.
    if (showMenu)
        showMenu(event->globalPos());
}

XRayPatientColumn::XRayPatientColumn(PexamorFrameReview& review, QWidget* parent) : QWidget(parent), m_review(review)
{
    setFixedWidth(166);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* patient = new QWidget(this);
    auto* patientLayout = new QVBoxLayout(patient);
    patientLayout->setContentsMargins(14, 8, 14, 8);
    patientLayout->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->addWidget(new ui::QuorSectionLabel(QStringLiteral("Карточка"), false, patient));
    header->addStretch(1);
    m_newPatient = new ui::QuorIconButton(QStringLiteral("person.badge.plus"), patient);
    m_newPatient->setHelp(QStringLiteral("Новый пациент"));
    m_newPatient->setAccessibleName(QStringLiteral("Новый пациент"));
    m_newPatient->setFixedSize(30, 26);
    header->addWidget(m_newPatient);
    patientLayout->addLayout(header);
    auto* name = new CardNameButton(patient);
    m_cardButton = name;
    patientLayout->addWidget(name);
    m_chart = new QLabel(patient);
    m_chart->setFont(ui::uiFont(12, QFont::Normal, true));
    m_chart->setStyleSheet(colourCss(muted()));
    patientLayout->addWidget(m_chart);
    m_noPatient = new QLabel(QStringLiteral("Без пациента"), patient);
    m_noPatient->setFont(ui::uiFont(13, QFont::Medium));
    m_noPatient->setStyleSheet(colourCss(muted()));
    patientLayout->addWidget(m_noPatient);
    column->addWidget(patient);
    column->addWidget(new ui::QuorHairline(this));

    auto* imagesHeader = new QWidget(this);
    auto* imagesRow = new QHBoxLayout(imagesHeader);
    imagesRow->setContentsMargins(14, 14, 14, 14);
    imagesRow->addWidget(new ui::QuorSectionLabel(QStringLiteral("Снимки"), false, imagesHeader));
    imagesRow->addStretch(1);
    m_count = new QLabel(imagesHeader);
    m_count->setFont(ui::uiFont(12, QFont::Normal, true));
    m_count->setStyleSheet(colourCss(muted()));
    imagesRow->addWidget(m_count);
    column->addWidget(imagesHeader);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The strip follows the viewport's width, so cards narrow when the vertical bar appears; with
    // the horizontal bar switched off there would be no way to reach anything wider.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyDarkPalette(m_scroll);
    m_strip = new QWidget;
    m_strip->setAutoFillBackground(true);
    m_stripLayout = new QVBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(8, 0, 8, 8);
    m_stripLayout->setSpacing(8);
    // The closing stretch keeps a few cards at the top instead of spreading them over the height.
    // `refresh` inserts cards at indexes from 0 up, which keeps it last.
    m_stripLayout->addStretch(1);
    // From here the scroll area owns the strip, which was made without a parent. The strip's
    // layout is already in place, as the scroll area needs it to size the content.
    m_scroll->setWidget(m_strip);
    m_scroll->viewport()->setAutoFillBackground(true);
    column->addWidget(m_scroll, 1);
    // Takes the free height when `refresh` hides the empty strip, so the headers stay at the top.
    // While the strip is shown, its stretch of 1 wins over this 0.
    column->addStretch(0);

    connect(m_newPatient, &ui::QuorIconButton::clicked, this, [this] { m_review.startNewPatient(); });
    connect(name, &ui::QuorControl::clicked, this, [this] {
        // The open card is looked up at the click, not captured, so the handler follows a change
        // of patient. Without an open card nothing happens.
        if (const auto& open = m_review.workspace().activePatient())
            m_review.editPatient(*open);
    });
    connect(&review, &PexamorFrameReview::changed, this, &XRayPatientColumn::refresh);
    // The signal reports later changes only, so the first state is filled in by hand.
    refresh();
}

QList<XRayStripCard*> XRayPatientColumn::cards() const
{
    QList<XRayStripCard*> list;
    for (const auto& [id, card] : m_cards)
        list.push_back(card);
    return list;
}

// Brings the whole column to the workspace's current state and can be called at any time on the
// GUI thread. While the review is busy, the new patient and card name buttons are disabled; the
// strip's cards stay enabled.
void XRayPatientColumn::refresh()
{
    const XRayWorkspace& workspace = m_review.workspace();
    const bool busy = m_review.isBusy();
    const auto& open = workspace.activePatient();
    m_newPatient->setEnabled(!busy);
    m_cardButton->setVisible(open.has_value());
    m_cardButton->setEnabled(!busy);
    if (open)
        static_cast<CardNameButton*>(m_cardButton)->setName(QString::fromStdString(open->name));
    // The number's line is shown only for an open card that has one, so an empty number leaves no
    // blank row.
    m_chart->setVisible(open && !open->chartNumber.empty());
    if (open)
        m_chart->setText(QString::fromStdString(open->chartNumber));
    m_noPatient->setVisible(!open);
    m_count->setText(QLocale().toString(static_cast<qlonglong>(workspace.images().size())));

    // Cards keep their identity by image id; the strip shows the newest first.
    std::vector<std::pair<core::Uuid, XRayStripCard*>> next;
    const auto& images = workspace.images();
    // Walks the list from its end, which puts the last image at the top of the strip.
    for (auto it = images.rbegin(); it != images.rend(); ++it) {
        auto found = std::find_if(m_cards.begin(), m_cards.end(), [&](const auto& entry) { return entry.first == it->id; });
        XRayStripCard* card = nullptr;
        if (found != m_cards.end()) {
            card = found->second;
            // Clearing the old entry marks the card as taken over, so the deletion below passes it
            // by. An entry can be handed over once, so image ids must be unique in the list.
            found->second = nullptr;
        } else {
            card = new XRayStripCard(*it, m_strip);
            // The handlers outlive this loop, so they capture a copy of the id and not the
            // iterator or the image.
            const core::Uuid id = it->id;
            connect(card, &ui::QuorControl::clicked, this, [this, id] { m_review.workspace().selectImage(id); });
            card->showMenu = [this, id](QPoint at) {
                if (showImageMenu)
                    showImageMenu(id, at);
            };
            card->onDelete = [this, id] { m_review.requestDeletion(id); };
        }
        card->setLook(workspace.selectedID() == it->id, workspace.compareID() == it->id,
                      exifOrientation(workspace.imageAdjustments(it->id)));
        next.emplace_back(it->id, card);
    }
    // What is left non-null belongs to images that are gone; deleting a null pointer does nothing.
    // With cards C, B, A and images now A, B, D, the new list is D, B, A: D is made, B and A are
    // kept, and C is deleted here.
    for (const auto& [id, card] : m_cards)
        delete card;
    m_cards = std::move(next);
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        // Each card is taken out and put back at its index, so the layout matches `m_cards` after
        // any insertion or reordering. For a new card the removal has no effect.
        m_stripLayout->removeWidget(m_cards[i].second);
        m_stripLayout->insertWidget(static_cast<int>(i), m_cards[i].second);
    }
    m_scroll->setVisible(!m_cards.empty());
}

void XRayPatientColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Paints the ground behind the headers; the strip and its viewport fill their own background.
    painter.fillRect(rect(), Palette::quorSurfaceRaised());
}

} // namespace quor::xraymode
