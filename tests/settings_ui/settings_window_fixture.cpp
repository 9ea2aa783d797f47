#include "settings_window_fixture.h"

#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeView>

ProbePage::ProbePage(settings::ui::page_ident ident, const QString& styling_title, QStringList* call_list,
                     QWidget* parent)
    : settings::VSettingsPage(ident, parent)
    , calls(call_list)
{
    setObjectName(QStringLiteral("ProbePage"));
    set_log_name(QStringLiteral("Settings/Probe"));
    setup_styling(styling_title, QString::fromLatin1(metaObject()->className()));
}

void ProbePage::note(const QString& call)
{
    if (calls)
        *calls << QStringLiteral("%1 %2").arg(call).arg(static_cast<int>(ident()));
}

void ProbePage::page_opened(int reason, const QVariant& data)
{
    opened_data = data;
    note(QStringLiteral("opened(%1)").arg(reason));
}

void ProbePage::window_hidden()
{
    note(QStringLiteral("hidden"));
}

void ProbePage::apply(const settings::user_settings& settings)
{
    applied = settings.write();
    note(QStringLiteral("apply"));
}

void ProbePage::load(const settings::user_settings& settings)
{
    loaded = settings.write();
    note(QStringLiteral("load"));
}

void ProbePage::save(settings::user_settings& settings)
{
    saved_before = settings.write();
    if (on_save)
        on_save(settings);
    note(QStringLiteral("save"));
}

void ProbePage::tick()
{
    note(QStringLiteral("tick"));
}

namespace settingswindowtest {

namespace {

void collect(const QAbstractItemModel& model, const QModelIndex& parent, QStringList& titles)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex at = model.index(row, 0, parent);
        titles << at.data().toString();
        collect(model, at, titles);
    }
}

QModelIndex find_row(const QAbstractItemModel& model, const QModelIndex& parent, const QString& title)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex at = model.index(row, 0, parent);
        if (at.data().toString() == title)
            return at;
        const QModelIndex below = find_row(model, at, title);
        if (below.isValid())
            return below;
    }
    return {};
}

} // namespace

QStringList shown_titles(const SettingsWindow& window)
{
    QStringList titles;
    collect(*window.nav_view()->model(), QModelIndex(), titles);
    return titles;
}

QStringList selected_titles(const SettingsWindow& window)
{
    QStringList titles;
    for (const QModelIndex& index : window.nav_view()->selectionModel()->selectedRows())
        titles << index.data().toString();
    return titles;
}

int current_ident(const SettingsWindow& window)
{
    auto* page = qobject_cast<settings::VSettingsPage*>(window.page_stack()->currentWidget());
    return page ? static_cast<int>(page->ident()) : 0;
}

QModelIndex shown_row(const SettingsWindow& window, const QString& title)
{
    return find_row(*window.nav_view()->model(), QModelIndex(), title);
}

ProbePage* replace_with_probe(SettingsWindow& window, settings::ui::page_ident ident, const QString& title,
                              QStringList* calls)
{
    auto* probe = new ProbePage(ident, title, calls, &window);
    SettingsWindow::page_record record;
    record.ident = ident;
    record.page = probe;
    record.title = title;
    window.add_record(record, settings::ui::page_ident::none);
    return probe;
}

} // namespace settingswindowtest
