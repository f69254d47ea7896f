// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Symbols.h"

#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cmath>

namespace quor::ui {

namespace {

const QSet<QString>& table()
{
    static const QSet<QString> names = [] {
        QSet<QString> result;
        QFile file(QStringLiteral(":/icons/symbols.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            result.insert(line.section(QLatin1Char('\t'), 0, 0));
        }
        return result;
    }();
    return names;
}

QString strokeWidth(QFont::Weight weight)
{
    if (weight >= QFont::DemiBold)
        return QStringLiteral("2.5");
    if (weight >= QFont::Medium)
        return QStringLiteral("2.2");
    return QStringLiteral("2");
}

/// The icon drawn in white, to be tinted with SourceIn.
QImage whiteMask(const QString& name, int pixels, QFont::Weight weight)
{
    static QHash<QString, QImage> cache;
    const QString key = name + QLatin1Char('/') + QString::number(pixels) + QLatin1Char('/') +
                        QString::number(static_cast<int>(weight));
    if (auto found = cache.constFind(key); found != cache.cend())
        return *found;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (file.open(QIODevice::ReadOnly)) {
        QString svg = QString::fromUtf8(file.readAll());
        svg.replace(QStringLiteral("currentColor"), QStringLiteral("#ffffff"));
        svg.replace(QStringLiteral("stroke-width=\"2\""),
                    QStringLiteral("stroke-width=\"") + strokeWidth(weight) + QLatin1Char('"'));
        QSvgRenderer renderer(svg.toUtf8());
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    } else {
        static QSet<QString> reported;
        if (!reported.contains(name)) {
            reported.insert(name);
            static const platform::Logger logger("ui");
            logger.error("no icon for the symbol " + name.toStdString());
        }
        const double unit = pixels / 24.0;
        painter.setPen(QPen(Qt::white, 1.6 * unit));
        painter.drawRoundedRect(QRectF(3 * unit, 3 * unit, 18 * unit, 18 * unit), 3 * unit, 3 * unit);
        QFont font;
        font.setPixelSize(std::max(1, static_cast<int>(14 * unit)));
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, pixels, pixels), Qt::AlignCenter, QStringLiteral("?"));
    }
    painter.end();
    cache.insert(key, image);
    return image;
}

} // namespace

bool Symbols::has(const QString& name)
{
    return table().contains(name);
}

QStringList Symbols::names()
{
    QStringList result(table().cbegin(), table().cend());
    result.sort();
    return result;
}

QImage Symbols::image(const QString& name, double size, const QColor& colour, QFont::Weight weight,
                      qreal devicePixelRatio)
{
    const int pixels = std::max(1, static_cast<int>(std::lround(side(size) * devicePixelRatio)));
    QImage tinted = whiteMask(name, pixels, weight);
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(tinted.rect(), colour);
    painter.end();
    tinted.setDevicePixelRatio(devicePixelRatio);
    return tinted;
}

void Symbols::paint(QPainter& painter, const QRectF& box, const QString& name, double size,
                    const QColor& colour, QFont::Weight weight)
{
    const double s = side(size);
    const QImage icon = image(name, size, colour, weight, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    painter.drawImage(QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s), icon);
}

} // namespace quor::ui
