#pragma once

#include "core/memo/codex/CodexModelOption.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vz {

// One provider's submenu of the OpenCode model menu: the provider id, the submenu's title and
// the provider's models in catalog order.
struct OpenCodeModelProviderSection {
    QString id;
    QString title;
    std::vector<CodexModelOption> options;

    // The catalog grouped by provider, in the order providers first appear. A section's title is
    // its first model's display name up to " / ", else the provider id.
    static std::vector<OpenCodeModelProviderSection> sections(const std::vector<CodexModelOption>& catalog);
    // A slug split once at its first "/", empty pieces dropped.
    static QStringList splitSlug(const QString& slug);
    static QString providerID(const CodexModelOption& option);
    // The menu item's text: the display name after " / ", else the model part of the slug,
    // else the display name.
    static QString itemLabel(const CodexModelOption& option);
};

} // namespace vz
