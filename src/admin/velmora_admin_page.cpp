#include "admin/velmora_admin_page.h"

#include <QCoreApplication>

namespace velmora {
namespace {

struct PageText {
    const char *title;
    const char *icon;
};

// Indexed by VelmoraAdminPage::Case.
constexpr PageText kPages[VelmoraAdminPage::caseCount] = {
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Server Status"), "server.rack"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Client Connections"), "person.2"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Users and Privileges"), "person.crop.circle.badge.checkmark"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Status and System Variables"), "slider.horizontal.3"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Dashboard"), "chart.xyaxis.line"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Performance Reports"), "chart.bar.xaxis"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Performance Schema Setup"), "gauge.with.dots.needle.67percent"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Server Error Log"), "text.alignleft"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Slow Query Analysis"), "tortoise"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Table I/O Hotspots"), "externaldrive"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "InnoDB Metrics"), "internaldrive"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "InnoDB Lock Waits"), "lock.shield"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Connection Statistics"), "network"},
};

} // namespace

const std::array<VelmoraAdminPage, VelmoraAdminPage::caseCount> &VelmoraAdminPage::allCases()
{
    static const std::array<VelmoraAdminPage, caseCount> pages = {
        serverStatus, clientConnections, users,       variables,   dashboard,   performanceReports,
        performanceSchema, serverLogs,   slowQueries, tableIO,     innodbMetrics, innodbLocks,
        connectionStatistics,
    };
    return pages;
}

std::optional<VelmoraAdminPage> VelmoraAdminPage::fromRawValue(const QString &rawValue)
{
    for (VelmoraAdminPage page : allCases())
        if (page.rawValue() == rawValue) return page;
    return std::nullopt;
}

QString VelmoraAdminPage::rawValue() const
{
    return QString::fromLatin1(kPages[value_].title);
}

QString VelmoraAdminPage::title() const
{
    return QCoreApplication::translate("VelmoraAdminPage", kPages[value_].title);
}

QString VelmoraAdminPage::icon() const
{
    return QString::fromLatin1(kPages[value_].icon);
}

} // namespace velmora
