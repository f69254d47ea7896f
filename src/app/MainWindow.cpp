// SPDX-License-Identifier: LicenseRef-Quor
#include "app/MainWindow.h"

namespace quor::app {

// Titles an empty main window, opened at 1280x800 and never smaller than 900x600.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quor"));
    resize(1280, 800);
    setMinimumSize(900, 600);
}

} // namespace quor::app
