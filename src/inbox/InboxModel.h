// SPDX-License-Identifier: LicenseRef-Quor
// This workstation's receive code as the inbox panel shows it.
#pragma once

#include "inbox/AliveToken.h"
#include "inbox/InboxRecords.h"
#include "inbox/ServiceAPIClient.h"

#include <QtCore/QObject>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace quor::inbox {

/// Asks the service for this workstation's receive code, registering the device's
/// public key with it (asking for the key is what creates it). Its outside needs
/// are function fields, so tests run it against fakes. Observable; a setter
/// announces only a real change. Main thread.
class InboxModel : public QObject {
    Q_OBJECT
public:
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Loading {
        bool operator==(const Loading&) const = default;
    };
    struct Ready {
        std::string code;
        bool operator==(const Ready&) const = default;
    };
    struct OtherMac {
        std::string code;
        std::string name;
        bool operator==(const OtherMac&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Unavailable {
        bool operator==(const Unavailable&) const = default;
    };
    using State = std::variant<Idle, Loading, Ready, OtherMac, Failed, Unavailable>;

    using CodeDone = std::function<void(std::expected<InboxCodeResponse, ServiceAPIError>)>;

    /// The account (nothing when nobody is signed in).
    std::function<std::optional<InboxMac>()> account;
    /// The transport form of the device's public key, created when missing.
    std::function<void(std::function<void(std::optional<std::string>)>)> publicKey;
    /// The receive-code call.
    std::function<void(const InboxCodeRequest&, CodeDone)> fetch;

    static constexpr char keyNotStored[] =
        "Не удалось сохранить ключ на этом компьютере. Перезапустите Quor и попробуйте снова.";
    static constexpr char noCode[] = "Сервер не выдал код. Попробуйте позже.";
    static constexpr char offline[] = "Нет связи с сервером. Проверьте интернет.";
    static constexpr char denied[] = "Этой учётной записи не разрешён приём снимков. Обратитесь в поддержку Quor.";

    explicit InboxModel(QObject* parent = nullptr);

    const State& state() const { return m_state; }
    const std::optional<std::string>& note() const { return m_note; }
    bool busy() const { return m_busy; }

    /// Asks for the code (with `rotate` a new one, with `takeOver` this
    /// workstation takes the code's parcels). Dropped while a request runs.
    void requestCode(bool rotate, bool takeOver);

signals:
    void stateChanged();
    void noteChanged();
    void busyChanged();

private:
    void setState(State state);
    void setNote(std::optional<std::string> note);
    void setBusy(bool busy);
    void fail(const std::string& message);
    bool showsCode() const;

    State m_state = Idle{};
    std::optional<std::string> m_note;
    bool m_busy = false;
    bool m_askingKey = false;
    AliveToken m_alive;
};

} // namespace quor::inbox
