// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/QuitGuard.h"

#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace quor::shell {

// Puts up to four questions in a fixed order and turns the answers into one decision about ending
// the program. mayQuit() collects all answers first and only then calls the services that cancel
// uploads and keep or discard changes. Answers travel as button indexes: alertsOver() appends its
// buttons in the order that mayQuit() compares against, so the two must be changed together. Unset
// services are skipped, but the Ask function is called unchecked and has to be set.
QString unfiledImagesMessage(std::size_t count)
{
    return QStringLiteral("Не сохранено снимков: %1. Если выйти, они пропадут. Добавьте их в карточку пациента в "
                          "режиме «Рентген».")
        .arg(count);
}

QuitGuard::QuitGuard(QuitServices services, Ask ask) : m_services(std::move(services)), m_ask(std::move(ask)) {}

// Runs on each refusal after the sensor step, even when no reserveIdleSensor was supplied, so
// releaseSensor must cope with having nothing to release.
void QuitGuard::release()
{
    if (m_services.releaseSensor)
        m_services.releaseSensor();
}

bool QuitGuard::mayQuit(QuitCause cause)
{
    if (m_services.reserveIdleSensor && !m_services.reserveIdleSensor()) {
        m_ask(QuitQuestion::sensorBusy, {});
        return false; // the reservation is not ours to give back
    }

    const bool uploads = m_services.hasRunningUploads && m_services.hasRunningUploads();
    // Index 1 is "Выйти"; 0 and -1 both refuse. The flag is kept for the cancellation below, so
    // cancelUploads may run after the uploads have ended by themselves during a later question.
    if (uploads && m_ask(QuitQuestion::uploadsRunning, {}) != 1) {
        release();
        return false;
    }

    // The cause is not consulted for this question or the one before; it matters only for changed
    // files.
    const std::size_t unfiled = m_services.unfiledImageCount ? m_services.unfiledImageCount() : 0;
    if (unfiled > 0 && m_ask(QuitQuestion::unfiledImages, unfiledImagesMessage(unfiled)) != 1) {
        release();
        return false;
    }

    // Stays at none when no file changed, and then neither keepChanges nor discardChanges is
    // called.
    enum class Changes { none, keep, discard } changes = Changes::none;
    const std::size_t changed = m_services.changedFileCount ? m_services.changedFileCount() : 0;
    if (changed > 0 && cause == QuitCause::terminationSignal) {
        // The files are already written: keeping them loses nothing, and a question
        // nobody answers would hold the program open until it is killed.
        changes = Changes::keep;
    } else if (changed > 0) {
        const QString text = m_services.quitMessage ? m_services.quitMessage(changed) : QString();
        const int answer = m_ask(QuitQuestion::saveChanges, text);
        // Only 0 (save) and 1 (discard) go on; 2 is "Отмена" and -1 means no button, and both
        // refuse.
        if (answer != 0 && answer != 1) {
            release();
            return false;
        }
        changes = answer == 0 ? Changes::keep : Changes::discard;
    }

    // Quitting is certain from here: only now is anything given up.
    if (uploads && m_services.cancelUploads)
        m_services.cancelUploads();
    if (changes == Changes::keep && m_services.keepChanges)
        m_services.keepChanges();
    if (changes == Changes::discard && m_services.discardChanges)
        m_services.discardChanges();
    // The sensor reservation is deliberately still held on this path; only refusals give it back.
    return true;
}

QuitGuard::Ask QuitGuard::alertsOver(QWidget* parent)
{
    // The parent is captured as a plain pointer, so it must still exist whenever a question is
    // shown.
    return [parent](QuitQuestion question, const QString& informative) {
        QMessageBox box(parent);
        box.setIcon(QMessageBox::Warning);
        QList<QPushButton*> buttons;
        switch (question) {
        case QuitQuestion::sensorBusy:
            box.setText(QStringLiteral("Датчик Pexamor Z1 занят"));
            box.setInformativeText(
                QStringLiteral("Дождитесь завершения операции. Захват можно отменить в режиме «Рентген»."));
            buttons << box.addButton(QStringLiteral("ОК"), QMessageBox::AcceptRole);
            box.setDefaultButton(buttons[0]);
            break;
        case QuitQuestion::uploadsRunning:
            box.setText(QStringLiteral("Идёт отправка КТ"));
            box.setInformativeText(
                QStringLiteral("Если выйти, отправка прервётся и снимок придётся отправить заново."));
            buttons << box.addButton(QStringLiteral("Не выходить"), QMessageBox::RejectRole)
                    << box.addButton(QStringLiteral("Выйти"), QMessageBox::DestructiveRole);
            // Enter and Escape both land on staying, index 0, so leaving takes an explicit choice.
            box.setDefaultButton(buttons[0]);
            box.setEscapeButton(buttons[0]);
            break;
        case QuitQuestion::unfiledImages:
            box.setText(QStringLiteral("Снимки без пациента не сохранены"));
            box.setInformativeText(informative);
            buttons << box.addButton(QStringLiteral("Не выходить"), QMessageBox::RejectRole)
                    << box.addButton(QStringLiteral("Выйти"), QMessageBox::DestructiveRole);
            box.setDefaultButton(buttons[0]);
            box.setEscapeButton(buttons[0]);
            break;
        case QuitQuestion::saveChanges:
            box.setText(QStringLiteral("Сохранить изменения?"));
            box.setInformativeText(informative);
            buttons << box.addButton(QStringLiteral("Сохранить"), QMessageBox::AcceptRole)
                    << box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole)
                    << box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
            box.setDefaultButton(buttons[0]);
            // Escape counts as "Отмена" and yields index 2, which mayQuit() treats like -1.
            box.setEscapeButton(buttons[2]);
            break;
        }
        box.exec();
        // With no clicked button the cast gives null, which is not in the list, so indexOf()
        // returns -1.
        return static_cast<int>(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    };
}

} // namespace quor::shell
