// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/LazyIconStyle.h"

#include <QtCore/QPointer>
#include <QtGui/QIconEngine>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace quor::shell {
namespace {

/// Stands for the base style's icon and fetches it at its first use.
class LazyIconEngine final : public QIconEngine {
public:
    LazyIconEngine(QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : m_style(style), m_which(which), m_widget(widget)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The icon's own overload takes the scale right after the size, so the arguments are
        // reordered here.
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Answers without fetching, so a null check does not load the image; it stays false even when
    // the style turns out to have no icon.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("QuorLazyStandardIcon"); }
    QIconEngine* clone() const override
    {
        // The fetched icon is carried over, so a copy made after the first use does not ask the
        // style again.
        auto* copy = new LazyIconEngine(m_style, m_which, m_widget);
        copy->m_icon = m_icon;
        return copy;
    }

private:
    const QIcon& icon()
    {
        // Once a non-null icon is held, the style is no longer needed. If the style is gone before
        // that, the empty icon is returned and nothing is drawn.
        if (m_icon.isNull() && m_style)
            m_icon = m_style->standardIcon(m_which, nullptr, m_widget);
        return m_icon;
    }

    // The engine belongs to an icon that may outlive the style and the widget; both pointers turn
    // null when their object is deleted.
    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QPointer<const QWidget> m_widget;
    QIcon m_icon;
};

bool isExtensionIcon(QStyle::StandardPixmap icon)
{
    return icon == QStyle::SP_ToolBarHorizontalExtensionButton || icon == QStyle::SP_ToolBarVerticalExtensionButton;
}

} // namespace

LazyIconStyle::LazyIconStyle() = default;

QIcon LazyIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // An option is only borrowed for the call and cannot be kept for later, so such requests are
    // answered at once.
    if (!isExtensionIcon(icon) || option)
        return QProxyStyle::standardIcon(icon, option, widget);
    // The icon takes ownership of the engine. The engine gets the base style because asking this
    // one would only return another lazy icon.
    return QIcon(new LazyIconEngine(baseStyle(), icon, widget));
}

} // namespace quor::shell
