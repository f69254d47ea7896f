// SPDX-License-Identifier: LicenseRef-Quor
// One undo step of the ceph screen's markup.
#pragma once

#include "cephview/CephView.h"

#include <QtGui/QUndoCommand>

#include <functional>
#include <string>
#include <utility>

namespace quor::cephview {

/// The markup before and after one committed edit. Undo puts `before` back and redo
/// `after`, each through the screen's restore, which ignores a step of another image
/// (its markup key differs). The push's own first redo is skipped: the edit is done.
class CephViewUndoStep final : public QUndoCommand {
public:
    using Restore = std::function<void(const CephViewSnapshot&, const std::string& key)>;

    CephViewUndoStep(const QString& name, CephViewSnapshot before, CephViewSnapshot after, std::string key,
                     Restore restore)
        : QUndoCommand(name), m_before(std::move(before)), m_after(std::move(after)), m_key(std::move(key)),
          m_restore(std::move(restore))
    {
    }

    void undo() override { m_restore(m_before, m_key); }
    void redo() override
    {
        if (m_pushed) {
            m_restore(m_after, m_key);
            return;
        }
        m_pushed = true;
    }

    const std::string& key() const { return m_key; }

private:
    CephViewSnapshot m_before;
    CephViewSnapshot m_after;
    std::string m_key;
    Restore m_restore;
    bool m_pushed = false;
};

} // namespace quor::cephview
