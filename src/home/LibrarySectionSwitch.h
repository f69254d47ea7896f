// SPDX-License-Identifier: LicenseRef-Quor
// The sidebar's switch between its CT and scans sections.
#pragma once

#include <QtWidgets/QWidget>

#include <array>

namespace quor::home {

/// The sections of the library sidebar; the title is the segment's text.
enum class LibrarySection { ct, scans };

QString sectionTitle(LibrarySection section);

/// Two segments, each the section's title and its count, on a rounded plate; the
/// current one on a lighter capsule. Main thread.
class LibrarySectionSwitch : public QWidget {
    Q_OBJECT
public:
    explicit LibrarySectionSwitch(QWidget* parent = nullptr);

    LibrarySection section() const { return m_section; }
    void setSection(LibrarySection section);
    void setCounts(std::size_t ct, std::size_t scans);
    /// The segment's rectangle, for clicks and tests.
    QRect segmentRect(LibrarySection section) const;
    QSize sizeHint() const override;

signals:
    void sectionChanged(LibrarySection section);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int segmentWidth(LibrarySection section) const;

    LibrarySection m_section = LibrarySection::ct;
    std::array<std::size_t, 2> m_counts{};
};

} // namespace quor::home
