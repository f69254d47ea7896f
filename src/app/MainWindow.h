// SPDX-License-Identifier: LicenseRef-Quor
// The program's main window.
#pragma once

#include <QtWidgets/QMainWindow>

namespace quor::app {

/// The main window titled "Quor". It holds the library sidebar, the study tabs and
/// the detail area once those screens exist; until then it is an empty frame.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace quor::app
