#include "displays/reports_provider.h"

namespace displays {

namespace {

reports_provider& installed()
{
    static reports_provider provider;
    return provider;
}

} // namespace

void set_reports_provider(reports_provider provider)
{
    installed() = std::move(provider);
}

report_list reports()
{
    // A copy: the source may be replaced while it runs.
    const reports_provider provider = installed();
    return provider ? provider() : report_list();
}

} // namespace displays
