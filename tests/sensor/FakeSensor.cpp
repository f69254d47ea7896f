// SPDX-License-Identifier: LicenseRef-Quor
#include "FakeSensor.h"

#include "SensorFixtures.h"
#include "sensor/PexamorSerialLink.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace quor::sensor::test {

namespace {

namespace Link = PexamorSerialLink;

// The size of 512 matters beyond padding: reply() fills in a checksum only for buffers of exactly
// that length.
std::vector<std::uint8_t> replyWith(std::initializer_list<std::uint8_t> head)
{
    std::vector<std::uint8_t> reply(512, 0);
    std::copy(head.begin(), head.end(), reply.begin());
    return reply;
}

} // namespace

// The thread starts last because run() uses m_master and m_payload without a lock, so both must be
// final by then. With no samples the payload stays empty, and data requests are answered with
// packets that carry no payload.
FakeSensor::FakeSensor(FakeSensorBehaviour behaviour) : m_behaviour(std::move(behaviour))
{
    char name[128] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    m_path = name;
    // The slave stays open here so the master never sees a hang-up between conversations.
    termios raw{};
    ::tcgetattr(m_slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_slave, TCSANOW, &raw);
    if (!m_behaviour.samples.empty())
        m_payload = framePayload(m_behaviour.samples);
    m_thread = std::thread([this] { run(); });
}

// Joins before closing, since the worker uses the descriptors and may replace them itself in
// hangUp(). An idle worker notices m_stop after at most one 5 ms poll.
FakeSensor::~FakeSensor()
{
    m_stop = true;
    m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    ::close(m_slave);
}

std::vector<std::string> FakeSensor::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

void FakeSensor::hangUp()
{
    ::close(m_master);
    // The -1 ends the loop in run(), turns later writeRaw() calls into no-ops and keeps the
    // destructor from closing the master twice.
    m_master = -1;
    ::close(m_slave);
    // Gives the destructor a descriptor of its own to close in place of the slave closed here.
    m_slave = ::open("/dev/null", O_RDONLY);
}

// Takes a copy so the checksum can be written into it: the sum of bytes 0 to 509, low byte first.
// F4 F4 04 followed by zeros sums to 492, 0x1EC, so byte 510 becomes EC and byte 511 becomes 01.
// Other lengths go out unchanged.
void FakeSensor::reply(std::vector<std::uint8_t> bytes)
{
    if (bytes.size() == 512) {
        unsigned sum = 0;
        for (std::size_t i = 0; i < 510; ++i)
            sum += bytes[i];
        bytes[510] = static_cast<std::uint8_t>(sum & 0xFF);
        bytes[511] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
    }
    writeRaw(bytes);
}

void FakeSensor::writeRaw(const std::vector<std::uint8_t>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size() && m_master >= 0) {
        // A write may take only part of the buffer, so the loop goes on from `done`. EAGAIN and
        // EINTR are retried; on other errors the rest is dropped silently.
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (errno != EAGAIN && errno != EINTR)
            return;
    }
}

void FakeSensor::sendExposureSignal()
{
    using Signal = FakeSensorBehaviour::Signal;
    // These bytes sum to 738, so the zero checksum that writeRaw() leaves in place is certain to
    // be wrong.
    auto signal = replyWith({0xF6, 0xF6, 0x01, 0, 0, 0, 0, 0, 0x01, 0xF4});
    switch (m_behaviour.signal) {
    case Signal::clean: reply(signal); break;
    case Signal::badChecksum: writeRaw(signal); break; // the checksum bytes stay 0
    case Signal::cutShort:
        signal.resize(300);
        writeRaw(signal);
        break;
    case Signal::stray: reply(replyWith({0xF6, 0xF6, 0x07, 0, 0, 0, 0, 0, 0x13, 0x37})); break;
    }
}

// Runs on the worker thread. run() passes frames of at least 14 bytes, so the indices below exist.
// The specific F4 branches must come before the general F4/F5 one, which would otherwise take
// their commands.
void FakeSensor::handle(const std::vector<std::uint8_t>& frame)
{
    const std::uint8_t h = frame[0], code = frame[2], sub = frame[3];
    {
        char text[16];
        std::snprintf(text, sizeof text, "%02X %02X %02X", h, code, sub);
        // Held only while recording, so commands() never waits for a reply to be written.
        std::lock_guard lock(m_mutex);
        m_commands.emplace_back(text);
    }
    const auto& b = m_behaviour;
    if (h == 0xF4 && code == 0x04) {
        if (b.answerPowerOn)
            reply(replyWith({0xF4, 0xF4, 0x04, 0x00}));
    } else if (h == 0xF4 && code == 0x01) {
        ++m_powerOffs;
        // The count is raised first: with answerPowerOffs at 1, the first request is answered and
        // the second meets silence.
        if (m_powerOffs > b.answerPowerOffs)
            return;
        if (b.strayBeforePowerOff && m_powerOffs >= 2) {
            reply({0x00, 0xF4, 0xF4, 0x13});
            auto broken = replyWith({0xF4, 0xF4, 0x01, 0x00});
            broken[100] = 1; // checksum left wrong on purpose
            ::write(m_master, broken.data(), broken.size());
        }
        reply(replyWith({0xF4, 0xF4, 0x01, 0x00}));
    } else if (h == 0xFA && code == 0x02) {
        auto r = replyWith({0xFA, 0xFA, 0x02, b.detector[0], b.detector[1], b.controller[0], b.controller[1]});
        // The twelve serial bytes fill 10 to 21, clear of the values at 46 and 47.
        std::copy(b.serialBytes.begin(), b.serialBytes.end(), r.begin() + 10);
        r[46] = b.detector[2];
        r[47] = b.controller[2];
        reply(r);
    } else if (h == 0xF4 || h == 0xF5) {
        auto r = replyWith({h, h, code, sub, 0, 0, 0, 0});
        if (h == 0xF5 && sub == 0) {
            r[10] = 0x21;
            r[11] = 0x93;
        }
        reply(r);
    } else if (h == 0xF6 && code == 0x01) {
        // Nothing is answered here; run() sends the signal once m_exposeAt is reached, unless a
        // cancel clears m_armed first.
        m_armed = true;
        m_nextPacket = 1; // each exposure's frame is sent from its first packet
        m_exposeAt = Link::monotonicMilliseconds() + b.exposureDelayMs;
    } else if (h == 0xF6 && code == 0x02) {
        m_armed = false;
        if (b.confirmCancel)
            reply(replyWith({0xF6, 0xF6, 0x00, 0, 0, 0, 0, 0, 0x01, 0xF2}));
    } else if (h == 0xF8 && code == 0x01) {
        ++m_dataRequests;
        if (sub == 1)
            ++m_repeats;
        // The packet is chosen by this counter alone; `sub` only feeds the repeat count and
        // dataPacket().
        const int n = m_nextPacket;
        if (b.hangUpAtPacket == n) {
            hangUp();
            return;
        }
        // Zero means off and needs its own test, because every n is at least 1 and would pass the
        // comparison.
        if (b.silentFromPacket != 0 && n >= b.silentFromPacket)
            return;
        // With a 1200-byte payload, packet 3 begins at 1000 and carries 200 bytes; packet 4 begins
        // past the end and goes out with an empty part.
        const auto begin = static_cast<std::size_t>(n - 1) * 500;
        std::vector<std::uint8_t> part;
        if (begin < m_payload.size())
            part.assign(m_payload.begin() + static_cast<std::ptrdiff_t>(begin),
                        m_payload.begin() + static_cast<std::ptrdiff_t>(std::min(begin + 500, m_payload.size())));
        // Returns without advancing m_nextPacket, so the next request gets packet n again, this
        // time under its own number.
        if (n == b.misnumberPacketOnce && !m_misnumbered) {
            m_misnumbered = true;
            reply(dataPacket(n - 1, part, sub));
            return;
        }
        auto packet = dataPacket(n, part, sub);
        if (n == b.corruptPacketOnce && !m_corrupted) {
            m_corrupted = true;
            packet[510] ^= 0x55;
            reply(packet);
            return;
        }
        reply(packet);
        // Stamped after the write returns. Later packets with an empty part leave the time alone.
        if (!part.empty() && begin + part.size() >= m_payload.size())
            m_lastPacketSentNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        ++m_nextPacket;
    } else if (h == 0xF8 && code == 0x02) {
        reply(replyWith({0xF8, 0xF8, 0x02, 0x00, 0, 0, 0, 0}));
    }
}

void FakeSensor::run()
{
    // Keeps an incomplete frame until later reads bring the rest.
    std::vector<std::uint8_t> pending;
    std::int64_t nextChatter = 0;
    while (!m_stop && m_master >= 0) {
        const std::int64_t now = Link::monotonicMilliseconds();
        if (m_behaviour.chatty && now >= nextChatter) {
            reply({0x55});
            nextChatter = now + 20;
        }
        if (m_armed && m_behaviour.exposes && now >= m_exposeAt) {
            // A stray reply leaves the sensor armed, waiting for the pulse that never comes.
            m_armed = m_behaviour.signal == FakeSensorBehaviour::Signal::stray;
            // The far-off time stops this branch from firing on each pass while armed; the next
            // arming command sets a real one.
            m_exposeAt = m_armed ? std::numeric_limits<std::int64_t>::max() : m_exposeAt.load();
            sendExposureSignal();
        }
        pollfd entry{m_master, POLLIN, 0};
        // The short timeout lets an idle loop come back to check m_stop, the chatter and the
        // exposure time.
        if (::poll(&entry, 1, 5) <= 0 || !(entry.revents & POLLIN))
            continue;
        std::uint8_t buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        pending.insert(pending.end(), buffer, buffer + n);
        // Command frames: ten bytes of head, the payload length in byte 9, then payload, checksum and CR LF.
        while (pending.size() >= 10 && pending.size() >= 14u + pending[9]) {
            // A payload length of 4 makes an 18-byte frame. One read may complete several frames,
            // hence the loop.
            const std::size_t size = 14u + pending[9];
            std::vector<std::uint8_t> frame(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(size));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(size));
            handle(frame);
        }
    }
}

} // namespace quor::sensor::test
