#pragma once

#include <QString>

#include <array>
#include <optional>

namespace velmora {

// One of the thirteen administration pages. The title is also the page's raw value and its
// identity; `icon` is its symbol name (see SymbolIcons).
class VelmoraAdminPage {
public:
    enum Case {
        serverStatus,
        clientConnections,
        users,
        variables,
        dashboard,
        performanceReports,
        performanceSchema,
        serverLogs,
        slowQueries,
        tableIO,
        innodbMetrics,
        innodbLocks,
        connectionStatistics,
    };
    static constexpr std::size_t caseCount = 13;

    constexpr VelmoraAdminPage(Case value) : value_(value) {}

    // Every page in declaration order.
    static const std::array<VelmoraAdminPage, caseCount> &allCases();
    // The page whose raw value is `rawValue` exactly, if any.
    static std::optional<VelmoraAdminPage> fromRawValue(const QString &rawValue);

    constexpr Case value() const { return value_; }
    // The English title: the page's identity, never translated.
    QString rawValue() const;
    // The title as the interface shows it.
    QString title() const;
    // The symbol name of the page.
    QString icon() const;
    // The one fixed statement whose result is the page's content, sent exactly as it stands.
    QString statement() const;
    // Whether each successful refresh of the page keeps a trend sample.
    bool supportsTrends() const;
    // How to read the page's figures, for the pages whose numbers need it.
    std::optional<QString> diagnosticGuidance() const;

    constexpr bool operator==(const VelmoraAdminPage &) const = default;

private:
    Case value_;
};

} // namespace velmora
