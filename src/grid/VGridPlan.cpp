#include "grid/VGridPlan.h"

#include "core/logs/record.h"
#include "core/utils/accessibility.h"
#include "db/servers.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

VGridPlan::VGridPlan(QWidget* parent)
    : VGridWebPage(common::grid::data_struct::plan, logs::category::plan, parent)
{
    utils::accessibility::set_identity(this, QStringLiteral("grid_plan"), QStringLiteral("План объекта"), QString());
}

common::view_cell VGridPlan::data() const
{
    common::view_cell cell;
    cell.key = storage::entry_key(QString(), storage::plan, m_key.id);
    return cell;
}

bool VGridPlan::open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data)
{
    if (!accepts_data(data))
        return false;
    const auto* plan = dynamic_cast<const plan_data_struct*>(data.get());
    m_key = key;
    m_url = plan ? plan->url : QString();
    m_title = plan ? plan->title : QString();
    m_cell_data = std::move(data);
    set_log_name(key.to_display_string());
    setWindowTitle(m_title);
    debug(QStringLiteral("open"), m_url);
    load_from_key_server(m_url, QString());
    return true;
}

void VGridPlan::view_url_changed(const QUrl& url)
{
    VGridWebPage::view_url_changed(url);
    const QString text = url.toString();
    if (text.contains(QLatin1String("#close"))) {
        close();
    } else if (text.contains(QLatin1String("#CameraID"))) {
        static const QRegularExpression ids(QStringLiteral("CameraID=([\\d\\,]+)"));
        const QRegularExpressionMatch match = ids.match(text);
        if (match.hasMatch()) {
            emit open_floating_cameras(this, cameras_of(match.captured(1)));
            return;
        }
    }

    static const QRegularExpression camera_page(QStringLiteral("/account/camera/(\\d+)/view"));
    static const QRegularExpression time_item(QStringLiteral("time=([0-9\\-\\+ :]+)"));
    const QRegularExpressionMatch camera_match = camera_page.match(text);
    const int camera = camera_match.hasMatch() ? camera_match.captured(1).toInt() : 0;
    const QRegularExpressionMatch time_match = time_item.match(text);
    const QDateTime time = time_match.hasMatch()
        ? QDateTime::fromString(time_match.captured(1), QStringLiteral("yyyy-MM-dd+hh:mm:ss"))
        : QDateTime();
    if (camera != 0 && time.isValid())
        emit openFloatingCamerasArchive(this, {qMakePair(camera, db::servers::instance()->find(QString()))}, time);
}
