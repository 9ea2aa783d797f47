#include "grid/VGridMap.h"

#include "core/logs/record.h"
#include "core/utils/accessibility.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <QtWidgets/QMenu>

VGridMap::VGridMap(QWidget* parent)
    : VGridWebPage(common::grid::data_struct::map, logs::category::map, parent)
{
    utils::accessibility::set_identity(this, QStringLiteral("grid_map"), QStringLiteral("Карта"), QString());
    m_cell_data = std::make_shared<map_data_struct>();
}

common::view_cell VGridMap::data() const
{
    common::view_cell cell;
    cell.key = m_key;
    cell.text = m_bounds;
    return cell;
}

bool VGridMap::open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data)
{
    if (!accepts_data(data))
        return false;
    const auto* map = dynamic_cast<const map_data_struct*>(data.get());
    m_bounds = map ? map->bounds : QString();
    m_cell_data = std::move(data);
    m_key = key;
    set_log_name(QString::number(key.id));
    const QString post = m_bounds.isEmpty() ? QString() : QStringLiteral("?bounds=%1").arg(m_bounds);
    load_from_key_server(QString::fromLatin1(map_path), post);
    return true;
}

void VGridMap::reset()
{
    open(m_key, m_cell_data);
}

void VGridMap::fill_context_menu(QMenu* menu, bool in_view)
{
    if (in_view) {
        QAction* reset = menu->addAction(QStringLiteral("Сбросить положение карты"));
        reset->setData(QVariant::fromValue(common::menu_item(reset_command)));
    }
    VGridWebPage::fill_context_menu(menu, in_view);
}

void VGridMap::view_url_changed(const QUrl& url)
{
    VGridWebPage::view_url_changed(url);
    const QString function = QStringLiteral("view_url_changed");

    static const QRegularExpression json(QStringLiteral("\\[\\[.*\\]\\]"));
    const QString query_bounds = QUrlQuery(url).queryItemValue(QStringLiteral("bounds"), QUrl::PrettyDecoded);
    const QRegularExpressionMatch match = json.match(query_bounds);
    if (match.hasMatch()) {
        const QString found = match.captured(0);
        debug(function, QStringLiteral("Extracted JSON: %1").arg(found));
        if (found != m_bounds) {
            m_bounds = found;
            emit bounds_changed(found);
        }
    } else {
        debug(function, QStringLiteral("No JSON found in the URL."));
    }

    const QString text = url.toString();
    const int hash = text.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return;
    const QString fragment = text.mid(hash + 1);
    if (fragment.startsWith(QLatin1Char('/')))
        emit open_floating_plan(this, fragment);
    else
        emit open_floating_cameras(this, cameras_of(fragment));
}
