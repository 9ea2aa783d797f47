// The settings window's page tree: rows, roles and change notices of the model, and
// what the filter over it shows.
#include "settings/manager.h"
#include "settings_ui/settings_filter.h"
#include "settings_ui/settings_sidenav.h"
#include "support/test_support.h"

#include <QtCore/QSize>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using settings::ui::page_ident;
using ident_list = QList<page_ident>;

namespace {

// The window's tree: Common with Downloads under it, then the other pages.
void fill(models::settings_sidenav& model)
{
    model.add_page(page_ident::common, QStringLiteral("Основные"), QIcon(), page_ident::none);
    model.add_page(page_ident::downloads, QStringLiteral("Загрузки"), QIcon(), page_ident::common);
    const QList<QPair<page_ident, QString>> top{
        {page_ident::video, QStringLiteral("Видео")},
        {page_ident::users, QStringLiteral("Пользователи")},
        {page_ident::recording, QStringLiteral("Запись")},
        {page_ident::cache, QStringLiteral("Кэш")},
        {page_ident::alarm_monitor, QStringLiteral("Тревожный экран")},
        {page_ident::monitors, QStringLiteral("Мониторы")},
        {page_ident::events, QStringLiteral("События")},
        {page_ident::management, QStringLiteral("Администрирование")},
        {page_ident::acs, QStringLiteral("СКУД")},
        {page_ident::about, QStringLiteral("О программе")}};
    for (const auto& page : top)
        model.add_page(page.first, page.second, QIcon(), page_ident::none);
}

// The titles the filter shows, depth first.
QStringList shown(const QAbstractItemModel& view, const QModelIndex& parent = QModelIndex())
{
    QStringList titles;
    for (int row = 0; row < view.rowCount(parent); ++row) {
        const QModelIndex at = view.index(row, 0, parent);
        titles << at.data().toString() << shown(view, at);
    }
    return titles;
}

const QStringList all_titles{"Основные", "Загрузки", "Видео", "Пользователи", "Запись", "Кэш", "Тревожный экран",
                             "Мониторы", "События", "Администрирование", "СКУД", "О программе"};

} // namespace

class settings_nav_test : public QObject
{
    Q_OBJECT

    settings::manager* manager = nullptr;

private slots:
    void initTestCase()
    {
        manager = settings::manager::instance();
        manager->set_extended_debug(false);
    }

    void tree_of_pages()
    {
        models::settings_sidenav model;
        fill(model);
        QCOMPARE(model.child_pages(page_ident::none),
                 (ident_list{page_ident::common, page_ident::video, page_ident::users, page_ident::recording,
                             page_ident::cache, page_ident::alarm_monitor, page_ident::monitors, page_ident::events,
                             page_ident::management, page_ident::acs, page_ident::about}));
        QCOMPARE(model.child_pages(page_ident::common), ident_list{page_ident::downloads});
        QVERIFY(model.child_pages(page_ident::downloads).isEmpty());
        QVERIFY(model.child_pages(static_cast<page_ident>(99)).isEmpty());
        QVERIFY(!model.index_of(page_ident::none).isValid());
        QVERIFY(!model.index_of(static_cast<page_ident>(99)).isValid());
        QCOMPARE(model.columnCount(), 1);
        QCOMPARE(shown(model), all_titles);

        // A parent that is not in the model adds nothing.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.add_page(static_cast<page_ident>(13), QStringLiteral("Лишняя"), QIcon(), static_cast<page_ident>(99));
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(model.rowCount(), 11);

        const QModelIndex downloads = model.index_of(page_ident::downloads);
        QCOMPARE(downloads.row(), 0);
        QCOMPARE(downloads.parent(), model.index_of(page_ident::common));
        QVERIFY(!model.parent(model.index_of(page_ident::common)).isValid());
        QCOMPARE(model.index_of(page_ident::about).row(), 10);
        // A row without children has none to index.
        QVERIFY(!model.index(0, 0, downloads).isValid());
        QVERIFY(!model.index(11, 0).isValid());
    }

    void roles_of_a_row()
    {
        models::settings_sidenav model;
        fill(model);
        const QModelIndex downloads = model.index_of(page_ident::downloads);
        QCOMPARE(downloads.data(Qt::DisplayRole).toString(), QStringLiteral("Загрузки"));
        QCOMPARE(downloads.data(Qt::SizeHintRole).toSize(), QSize(-1, 48));
        const QVariant ident = downloads.data(Qt::UserRole);
        QCOMPARE(QString::fromLatin1(ident.typeName()), QStringLiteral("settings::ui::page_ident"));
        QCOMPARE(ident.toUInt(), 6u);
        QCOMPARE(ident.toInt(), 6);
        QCOMPARE(downloads.data(Qt::UserRole + 1).toInt(), 1);
        QCOMPARE(model.index_of(page_ident::common).data(Qt::UserRole + 1).toInt(), 0);
        QCOMPARE(downloads.data(Qt::UserRole + 2), QVariant(QString()));
        QVERIFY(!downloads.data(Qt::ToolTipRole).isValid());
        QVERIFY(!downloads.data(Qt::UserRole + 3).isValid());
        QCOMPARE(downloads.flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }

    void changes_announced()
    {
        models::settings_sidenav model;
        fill(model);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const QModelIndex cache = model.index_of(page_ident::cache);

        model.set_page_enabled(page_ident::cache, false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), cache);
        QCOMPARE(changed.at(0).at(1).toModelIndex(), cache);
        QVERIFY(changed.at(0).at(2).value<QVector<int>>().isEmpty());
        // Disabled: still selectable, no longer enabled.
        QCOMPARE(cache.flags(), Qt::ItemFlags(Qt::ItemIsSelectable));

        model.set_page_hint(page_ident::cache, QStringLiteral("Подсказка"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(1).at(2).value<QVector<int>>(), QVector<int>{Qt::ToolTipRole});
        QCOMPARE(cache.data(Qt::ToolTipRole).toString(), QStringLiteral("Подсказка"));

        model.set_page_enabled(static_cast<page_ident>(99), false);
        model.set_page_hint(static_cast<page_ident>(99), QStringLiteral("x"));
        QCOMPARE(changed.count(), 2);

        model.set_show_ids(false);
        QCOMPARE(changed.count(), 2);
        model.set_show_ids(true);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(changed.at(2).at(0).toModelIndex(), model.index(0, 0));
        QCOMPARE(changed.at(2).at(1).toModelIndex(), model.index(10, 0));
        QCOMPARE(model.index_of(page_ident::downloads).data(Qt::UserRole + 2).toString(), QStringLiteral("ID 6"));
        model.set_show_ids(true);
        QCOMPARE(changed.count(), 3);
    }

    void show_ids_from_extended_debug()
    {
        manager->set_extended_debug(true);
        {
            models::settings_sidenav model;
            QVERIFY(model.show_ids());
        }
        manager->set_extended_debug(false);
        models::settings_sidenav model;
        QVERIFY(!model.show_ids());
    }

    void filter_data()
    {
        QTest::addColumn<ident_list>("hidden_first");
        QTest::addColumn<ident_list>("shown_only");
        QTest::addColumn<ident_list>("hidden");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("hiding");
        QTest::addColumn<ident_list>("listed");
        const ident_list none;
        QTest::newRow("nothing hidden") << none << none << none << all_titles << true << none;
        QTest::newRow("show only downloads, its parent stays")
            << none << ident_list{page_ident::downloads} << none << QStringList{"Основные", "Загрузки"} << false
            << ident_list{page_ident::downloads};
        QTest::newRow("hiding common keeps it over downloads")
            << none << none << ident_list{page_ident::common} << all_titles << true << ident_list{page_ident::common};
        QStringList no_cache = all_titles;
        no_cache.removeAll(QStringLiteral("Кэш"));
        QTest::newRow("hiding after show only forgets the shown list")
            << none << ident_list{page_ident::downloads} << ident_list{page_ident::cache} << no_cache << true
            << ident_list{page_ident::cache};
        QTest::newRow("show only after hiding forgets the hidden list")
            << ident_list{page_ident::about} << ident_list{page_ident::about, page_ident::acs}
            << none << QStringList{"СКУД", "О программе"} << false << ident_list{page_ident::about, page_ident::acs};
        QTest::newRow("no duplicates") << none << none << ident_list{page_ident::cache, page_ident::cache} << no_cache
                                       << true << ident_list{page_ident::cache};
        QStringList no_common = all_titles;
        no_common.removeAll(QStringLiteral("Основные"));
        no_common.removeAll(QStringLiteral("Загрузки"));
        QTest::newRow("hiding a parent and its child")
            << none << none << ident_list{page_ident::downloads, page_ident::common} << no_common << true
            << ident_list{page_ident::downloads, page_ident::common};
    }

    void filter()
    {
        QFETCH(ident_list, hidden_first);
        QFETCH(ident_list, shown_only);
        QFETCH(ident_list, hidden);
        QFETCH(QStringList, titles);
        QFETCH(bool, hiding);
        QFETCH(ident_list, listed);
        models::settings_sidenav model;
        fill(model);
        models::filters::settings_filter view;
        view.setSourceModel(&model);
        if (!hidden_first.isEmpty())
            view.hide_pages(hidden_first);
        if (!shown_only.isEmpty())
            view.show_only(shown_only);
        if (!hidden.isEmpty())
            view.hide_pages(hidden);
        QCOMPARE(shown(view), titles);
        QCOMPARE(view.hiding(), hiding);
        QCOMPARE(view.pages(), listed);

        view.show_all();
        QCOMPARE(shown(view), all_titles);
        QVERIFY(view.hiding());
        QVERIFY(view.pages().isEmpty());
    }
};

VELUNAR_TEST(settings_nav_test)
#include "test_settings_nav.moc"
