// SPDX-License-Identifier: LicenseRef-Quor
// The inbox button's receive-code panel: code with its QR code, the code held by
// another computer, and a failure with retry.
#include "ScreenRegistry.h"

#include "inbox/InboxModel.h"
#include "inboxui/InboxLists.h"
#include "inboxui/InboxPanel.h"
#include "inboxui/InboxRowContent.h"
#include "inboxui/InboxSendPanel.h"
#include "inbox/Base64.h"
#include "inbox/InboxKeyPins.h"
#include "inbox/InboxSender.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <fstream>
#include "ui/Palette.h"
#include "ui/QuorTextField.h"
#include "ui/QuorPopover.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace quor::screens {
namespace {

/// A popover's plate (arrow on top, the popover below its button) around a panel, as the popover draws it.
class Plate : public QWidget {
public:
    explicit Plate(QWidget* content)
    {
        // The top margin keeps the panel clear of the strip where the arrow is drawn. The stretch
        // takes up spare height, so the panel stays at the top at its own size.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, ui::kPopoverArrow, 0, 0);
        layout->addWidget(content);
        layout->addStretch();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The chrome is sized by the layout's hint and not by the widget's height. If the row
        // makes this widget taller than its panel, the plate still ends where the panel does.
        const QRect plate(0, 0, width(), sizeHint().height());
        // The arrow sits 30 pixels in from the right edge, so it keeps that distance whatever the
        // panel's width.
        ui::paintPopoverChrome(painter, plate, ui::ArrowEdge::bottom, width() - 30);
    }
};

/// Three panels over models answered by hand.
class InboxPanelsScreen : public QWidget {
public:
    InboxPanelsScreen()
    {
        // A plain widget paints its palette's window colour as a background only with auto fill
        // on, so the palette change below depends on this call.
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ui::Palette::quorBackground());
        setPalette(palette);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(30, 30, 30, 30);
        row->setSpacing(30);
        // One answer per panel, in screen order: this computer's code, a code held by another
        // computer, and a blank entry. The blank one only keeps the index in step, because the
        // third model's fetch reports an error and does not pass it on.
        const std::vector<inbox::InboxCodeResponse> answers = {
            {true, "123459", std::nullopt, std::nullopt, std::nullopt},
            {true, "123459", "other", "Кабинет 2 — ресепшен", std::nullopt},
            {},
        };
        for (std::size_t i = 0; i < answers.size(); ++i) {
            // The screen is the model's parent, so the model lives past this loop and is there for
            // as long as the panel that points to it is in use.
            auto* model = new inbox::InboxModel(this);
            // The callbacks are all in place before requestCode is called at the end of the loop.
            // Each one calls its done handler before it returns, so no network or worker thread
            // takes part.
            model->account = [] { return inbox::InboxMac{"clinic@example.ru", "DEV", "TOK"}; };
            model->publicKey = [](auto done) { done("PUBKEY"); };
            // The answer and the failing flag are captured by value, because both the loop index
            // and the answers list are gone once the constructor returns. For i = 2 failing is
            // true and the handler gets a network error.
            model->fetch = [answer = answers[i], failing = i == 2](const auto&, inbox::InboxModel::CodeDone done) {
                if (failing)
                    done(std::unexpected(inbox::ServiceAPIError::network));
                else
                    done(answer);
            };
            inboxui::InboxPanelSources sources;
            sources.model = model;
            sources.fingerprint = [](auto done) { done("3F2A 91C4 07BE 55D1 A0C9 7E42 18F3 6B0D"); };
            sources.serviceURL = [] { return std::string("https://inbox.quor.example"); };
            auto* panel = new inboxui::InboxPanel(sources);
            row->addWidget(new Plate(panel), 0, Qt::AlignTop);
            // Requested last, when the panel already exists over the model and the model has its
            // account, key and fetch callbacks.
            model->requestCode(false, false);
        }
        row->addStretch();
    }
};

/// Arrival and departure rows in each phase, at the sidebar's width.
class InboxRowsScreen : public QWidget {
public:
    InboxRowsScreen()
    {
        using R = inbox::InboxReceiver;
        using S = inbox::InboxSender;
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ui::Palette::quorPanel());
        setPalette(palette);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(30);
        // This layout starts with no parent. Its rows get a parent widget, and the layout an
        // owner, when a holder takes it with setLayout below.
        auto* arrivals = new QVBoxLayout;
        arrivals->setSpacing(6);
        // One entry per arrival row, top to bottom. The delivery built in the loop is otherwise
        // identical, so any difference between the rows comes from the phase alone.
        const R::Phase phases[] = {R::Waiting{}, R::Receiving{0.42}, R::Received{"1.2.3", std::nullopt},
                                   R::Failed{R::offlineText, true}};
        for (const R::Phase& phase : phases) {
            R::Delivery d;
            d.item.item = "item";
            // 734 MiB, which is 769,654,784 bytes. The LL suffix makes the whole product 64-bit,
            // so a larger sample size would not overflow an int.
            d.item.bytes = 734LL * 1024 * 1024;
            d.item.fromQuor = true;
            inbox::InboxMeta meta;
            meta.studies = {{"Иванов Иван Петрович", "20240131", "CT", ""}};
            meta.sender = "Петров А. В.";
            meta.note = "Посмотрите, пожалуйста, 36 зуб";
            d.meta = meta;
            d.phase = phase;
            arrivals->addWidget(new inboxui::InboxRowView(inboxui::arrivalRow(d, false), [](auto) {}));
        }
        arrivals->addStretch();
        auto* departures = new QVBoxLayout;
        departures->setSpacing(6);
        const S::Phase sendPhases[] = {S::Sending{0.63}, S::Failed{"Нет связи с сервером. Проверьте интернет и повторите.", true},
                                       S::Sent{}};
        // These rows also differ by phase only: 63 percent sent, failed with its message, and
        // sent.
        for (const S::Phase& phase : sendPhases)
            departures->addWidget(new inboxui::InboxRowView(
                inboxui::departureRow({core::Uuid{}, "Сидорова Анна", "КТ · 12.03.2024 · 1 серия", "123459", phase}),
                [](auto) {}));
        departures->addStretch();
        for (QVBoxLayout* list : {arrivals, departures}) {
            auto* holder = new QWidget;
            // The width is fixed on the holder and not on the rows, so both columns elide and wrap
            // their text at the same width however wide the window is.
            holder->setFixedWidth(306);
            holder->setLayout(list);
            row->addWidget(holder);
        }
        row->addStretch();
    }
};

/// The send panel with the code accepted, and with a key that changed since the last shipment.
class InboxSendScreen : public QWidget {
public:
    // The pin file lives in the scratch folder, so m_dir must already exist here. That holds
    // because members are built in declaration order, whatever order an initializer list uses.
    InboxSendScreen() : m_pins(std::filesystem::path(m_dir.path().toStdString()) / "pins.json")
    {
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, ui::Palette::quorBackground());
        setPalette(palette);
        const std::filesystem::path study = std::filesystem::path(m_dir.path().toStdString()) / "study";
        // The folder has to exist first, since an ofstream does not create missing directories and
        // would write nothing.
        std::filesystem::create_directories(study);
        // Three files of 900,000 bytes, 2,700,000 in total. Each stream is a temporary that closes
        // at the end of its statement, so the files are complete on disk before a panel is given
        // the folder. The content is filler, not DICOM.
        for (int i = 0; i < 3; ++i)
            std::ofstream(study / ("slice" + std::to_string(i) + ".dcm")) << std::string(900000, 'x');
        // Code 555555 is pinned to the fingerprint of a key made of nines, while the lookup below
        // answers with a key made of sevens. That mismatch produces the changed-key state. Code
        // 123459 has no pin, so it shows the plain accepted state. The pin must be stored before
        // the form checks the code.
        m_pins.pin("555555", inbox::keyFingerprintOfText(inbox::base64Encode(std::vector<std::uint8_t>(65, 9))).value_or(""));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(30, 30, 30, 30);
        row->setSpacing(30);
        const std::string key = inbox::base64Encode(std::vector<std::uint8_t>(65, 7));
        for (const char* code : {"123459", "555555"}) {
            inboxui::InboxSendPanelSources sources;
            sources.sender = &m_sender;
            sources.pins = &m_pins;
            // The reply is the same for both codes, so the pins alone tell the two panels apart.
            // The key is captured by value because the local goes away with the constructor.
            sources.lookup = [key](const std::string&, inbox::InboxSendForm::LookupDone done) {
                done(inbox::InboxRecipientReply{true, key, true, std::nullopt, std::nullopt});
            };
            auto* panel = new inboxui::InboxSendPanel(sources, study, {"Иванов Иван", "31.01.2024", "CT", ""}, {});
            panel->nameField().setText(QStringLiteral("Петров А. В."));
            panel->noteField().setText(QStringLiteral("Посмотрите, пожалуйста, 36 зуб"));
            // As typed: the field reports only the user's typing, so the form is told too.
            panel->codeField().setText(QString::fromLatin1(code));
            panel->form().checkText(code);
            row->addWidget(new Plate(panel), 0, Qt::AlignTop);
        }
        row->addStretch();
        // Work started by the panels gets up to two seconds on the global pool. The wait blocks
        // this thread, so results queued to it are delivered only by the processEvents call that
        // follows; swapping the two lines would leave them pending.
        QThreadPool::globalInstance()->waitForDone(2000);
        QApplication::processEvents();
    }

private:
    // Keep this first: the pins take their path from it, and since members are destroyed in
    // reverse order, the folder is removed only after the pins and the sender are gone.
    QTemporaryDir m_dir;
    inbox::InboxKeyPins m_pins;
    inbox::InboxSender m_sender{"Петров А. В."};
};

} // namespace

// The last argument is the step run on the finished widget. It is empty for the three inbox
// screens because their constructors already bring them to the wanted state.
QUOR_REGISTER_SCREEN("inbox-send-panel", QSize(840, 520), [] { return std::make_unique<InboxSendScreen>(); }, {});
QUOR_REGISTER_SCREEN("inbox-rows", QSize(720, 620), [] { return std::make_unique<InboxRowsScreen>(); }, {});
QUOR_REGISTER_SCREEN("inbox-code-panel", QSize(1180, 640), [] { return std::make_unique<InboxPanelsScreen>(); }, {});

} // namespace quor::screens
