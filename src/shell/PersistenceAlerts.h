// SPDX-License-Identifier: LicenseRef-Quor
// The alert that tells the user that stored data could not be read or written.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <deque>
#include <functional>
#include <optional>

namespace quor::shell {

/// Turns "QuorPersistenceFailure" announcements into alerts titled "Проблема с
/// сохранёнными данными", one at a time: a message that arrives while an alert is
/// up waits for it to close, so none is lost. `present` shows one alert and must
/// call the given `dismissed` once it closes (by "Понятно" or Escape); the default
/// shows a window-modal message box over `parentWindow`. Main thread only (the
/// announcement itself reaches the main thread before it gets here).
class PersistenceAlerts : public QObject {
    Q_OBJECT
public:
    static constexpr char title[] = "Проблема с сохранёнными данными";
    static constexpr char fallbackMessage[] = "Не удалось сохранить данные.";
    using Presenter = std::function<void(const QString& message, std::function<void()> dismissed)>;

    explicit PersistenceAlerts(QWidget* parentWindow, QObject* parent = nullptr);

    void setPresenter(Presenter present) { m_present = std::move(present); }
    /// Follows the app-wide announcement from now on.
    void listenToStores();

    /// A new failure; an empty message shows the fallback sentence.
    void post(const QString& message);
    /// The message of the alert on screen, if one is up.
    const std::optional<QString>& shown() const { return m_shown; }
    std::size_t waiting() const { return m_queue.size(); }

private:
    void showNext();

    QWidget* m_parentWindow;
    Presenter m_present;
    std::optional<QString> m_shown;
    std::deque<QString> m_queue;
};

} // namespace quor::shell
