#include "ui/settings/OpenCodeModelProviderSection.h"

#include <map>

namespace vz {

namespace {

const QString kSeparator = QStringLiteral(" / ");

} // namespace

QStringList OpenCodeModelProviderSection::splitSlug(const QString& slug) {
    // Empty pieces never count as the one split: leading slashes are skipped before it.
    qsizetype start = 0;
    while (start < slug.size() && slug[start] == QLatin1Char('/')) {
        ++start;
    }
    QStringList pieces;
    if (start == slug.size()) {
        return pieces;
    }
    const qsizetype slash = slug.indexOf(QLatin1Char('/'), start);
    if (slash < 0) {
        pieces << slug.mid(start);
        return pieces;
    }
    pieces << slug.mid(start, slash - start);
    const QString rest = slug.mid(slash + 1);
    if (!rest.isEmpty()) {
        pieces << rest;
    }
    return pieces;
}

QString OpenCodeModelProviderSection::providerID(const CodexModelOption& option) {
    const QString slug = QString::fromStdString(option.slug);
    const QStringList pieces = splitSlug(slug);
    return pieces.isEmpty() ? slug : pieces.first();
}

QString OpenCodeModelProviderSection::itemLabel(const CodexModelOption& option) {
    const QString displayName = QString::fromStdString(option.displayName);
    const qsizetype separator = displayName.indexOf(kSeparator);
    if (separator >= 0) {
        return displayName.mid(separator + kSeparator.size());
    }
    const QStringList pieces = splitSlug(QString::fromStdString(option.slug));
    if (!pieces.isEmpty()) {
        return pieces.last();
    }
    return displayName;
}

std::vector<OpenCodeModelProviderSection>
OpenCodeModelProviderSection::sections(const std::vector<CodexModelOption>& catalog) {
    std::vector<OpenCodeModelProviderSection> ordered;
    std::map<QString, std::size_t> indexByID;
    for (const CodexModelOption& option : catalog) {
        const QString id = providerID(option);
        auto found = indexByID.find(id);
        if (found == indexByID.end()) {
            const QString displayName = QString::fromStdString(option.displayName);
            const qsizetype separator = displayName.indexOf(kSeparator);
            OpenCodeModelProviderSection section{id, separator >= 0 ? displayName.left(separator) : id, {}};
            found = indexByID.emplace(id, ordered.size()).first;
            ordered.push_back(std::move(section));
        }
        ordered[found->second].options.push_back(option);
    }
    return ordered;
}

} // namespace vz
