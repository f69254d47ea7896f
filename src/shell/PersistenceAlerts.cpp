// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/PersistenceAlerts.h"

#include "library/PersistenceFailure.h"
#include "planning/PersistenceNotices.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace quor::shell {

// Shows failure messages one after another through a replaceable presenter, by default a message
// box. post() queues a message and, when no alert is up, calls showNext(); each dismissal calls
// showNext() again until the queue is empty. m_shown holds the current text and also serves as the
// busy mark between the two.
PersistenceAlerts::PersistenceAlerts(QWidget* parentWindow, QObject* parent)
    : QObject(parent), m_parentWindow(parentWindow)
{
    m_present = [this](const QString& message, std::function<void()> dismissed) {
        auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(title), message, QMessageBox::NoButton,
                                    m_parentWindow);
        box->addButton(QStringLiteral("Понятно"), QMessageBox::RejectRole);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // With this object as context, the connection ends if it is destroyed before the box
        // closes.
        connect(box, &QMessageBox::finished, this, [dismissed = std::move(dismissed)] { dismissed(); });
        box->open();
    };
}

void PersistenceAlerts::listenToStores()
{
    connect(&library::PersistenceFailureCenter::shared(), &library::PersistenceFailureCenter::persistenceFailure,
            this, &PersistenceAlerts::post);
    // The Qt-free engine stores post through planning's seam: route their sentences
    // through the announcement too (those posted before now are handed over here).
    planning::PersistenceNotices::shared().setSink(
        [](const std::string& message) { library::postPersistenceFailure(message); });
}

void PersistenceAlerts::post(const QString& message)
{
    m_queue.push_back(message.isEmpty() ? QString::fromUtf8(fallbackMessage) : message);
    if (!m_shown)
        showNext();
}

void PersistenceAlerts::showNext()
{
    if (m_queue.empty()) {
        // Clearing the busy mark lets the next post() start the chain again.
        m_shown.reset();
        return;
    }
    // Set before the presenter runs, so a post() made from inside it only queues.
    m_shown = m_queue.front();
    m_queue.pop_front();
    // A presenter may keep the callback longer than this object lives; the guarded pointer then
    // makes it do nothing.
    QPointer<PersistenceAlerts> self(this);
    m_present(*m_shown, [self] {
        if (self)
            self->showNext();
    });
}

} // namespace quor::shell
