// SPDX-License-Identifier: LicenseRef-Quor
// The application style with the menu bar's overflow icons read on first use.
#pragma once

#include <QtWidgets/QProxyStyle>

namespace quor::shell {

/// The platform's own style, unchanged but for the toolbar and menu bar extension
/// ("more items") icons: they are read from their image files only when first drawn.
/// Every menu bar asks for one as it is built, and reading the first image file loads
/// all of Qt's image format plugins (and their libraries) to probe it, which kept the
/// first window waiting for an icon that shows only when the menus overflow.
class LazyIconStyle final : public QProxyStyle {
public:
    LazyIconStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace quor::shell
