// SPDX-License-Identifier: LicenseRef-Quor
// The notice at the foot of the library sidebar that says what the program is for.
#pragma once

#include <QtWidgets/QWidget>

namespace quor::home {

/// "Только для ознакомления, демонстрации и обучения" with an information symbol,
/// wrapping (never cut) in a narrow sidebar; resting the pointer anywhere over it
/// shows the full statement above it. Main thread.
class PurposeFooter : public QWidget {
    Q_OBJECT
public:
    static QString shortText();
    static QString statement();
    explicit PurposeFooter(QWidget* parent = nullptr);
};

} // namespace quor::home
