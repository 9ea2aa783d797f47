#include "core/utils/choice_lists.h"
#include "core/utils/constants.h"
#include "support/test_support.h"

#include <QtCore/QSize>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>

using utils::combo_item;

namespace {

const QString no_icon;

QVariant u(uint value)
{
    return QVariant(value);
}

// One line per item: text, data type, data value and icon, so that a
// comparison names the first item that differs.
QStringList describe(const QList<combo_item>& items)
{
    QStringList lines;
    for (const combo_item& item : items) {
        const QString value = item.data.userType() == QMetaType::QSize
            ? QStringLiteral("%1x%2").arg(item.data.toSize().width()).arg(item.data.toSize().height())
            : item.data.toString();
        lines.append(QStringLiteral("%1 | %2 %3 | %4")
                         .arg(item.text, QString::fromLatin1(item.data.typeName()), value, item.icon));
    }
    return lines;
}

} // namespace

class choice_lists_test : public QObject
{
    Q_OBJECT

private slots:
    // The windows' names read the very same lists and constants.
    void names_of_the_windows()
    {
        QCOMPARE(&utils::small_grid_choices, &utils::grid_side_items);
        QCOMPARE(&utils::duration_choices, &utils::duration_items);
        QCOMPARE(&utils::long_duration_choices, &utils::duration_hour_items);
        QCOMPARE(&utils::frame_rate_choices, &utils::frame_rate_items);
        QCOMPARE(&utils::grid_choices, &utils::screen_grid_items);
        QCOMPARE(&logs::level_choices, &utils::journal_level_items);
        QCOMPARE(&logs::category_choices, &utils::journal_category_items);
        QCOMPARE(timeline_scale_steps, (QList<double>{1, 3, 5, 10, 20, 30, 60, 120, 300, 600, 900, 1800, 3600,
                                                     7200, 14400}));
        QCOMPARE(utils::login_logo(), QStringLiteral(":svg/login_logo.svg"));
        QCOMPARE(utils::application_name(), QStringLiteral("Велунар"));
        QCOMPARE(utils::organization_name(), QStringLiteral("Велунар"));
        QCOMPARE(utils::alarm_sound, QStringLiteral(":sounds/alarm.wav"));
        QCOMPARE(utils::no_autologin_option, QStringLiteral("--no-autologin"));
        QVERIFY(utils::empty_text.isEmpty());
    }

    void grid_side_items()
    {
        const QList<combo_item> expected{
            {QStringLiteral("1 камера"), QVariant(1), QStringLiteral(":svg/cam_view/grid1.svg")},
            {QStringLiteral("2 × 2"), QVariant(2), QStringLiteral(":svg/cam_view/grid2.svg")},
            {QStringLiteral("3 × 3"), QVariant(3), QStringLiteral(":svg/cam_view/grid3.svg")}};
        QCOMPARE(describe(utils::grid_side_items), describe(expected));
    }

    void duration_items()
    {
        const QList<combo_item> durations{
            {QStringLiteral("10 секунд"), QVariant(10), no_icon},
            {QStringLiteral("15 секунд"), QVariant(15), no_icon},
            {QStringLiteral("20 секунд"), QVariant(20), no_icon},
            {QStringLiteral("30 секунд"), QVariant(30), no_icon},
            {QStringLiteral("45 секунд"), QVariant(45), no_icon},
            {QStringLiteral("60 секунд"), QVariant(60), no_icon},
        };
        QCOMPARE(describe(utils::duration_items), describe(durations));
        const QList<combo_item> with_hour =
            durations + QList<combo_item> {{QStringLiteral("1 час"), QVariant(3600), no_icon}};
        QCOMPARE(describe(utils::duration_hour_items), describe(with_hour));

        // An hour is offered only by the longer list.
        QComboBox box;
        utils::fill_combo(&box, utils::duration_items, false);
        box.setCurrentIndex(2);
        utils::select_combo_item(&box, utils::duration_items, 3600);
        QCOMPARE(box.currentIndex(), 2);
        utils::fill_combo(&box, utils::duration_hour_items, false);
        utils::select_combo_item(&box, utils::duration_hour_items, 3600);
        QCOMPARE(box.currentText(), QStringLiteral("1 час"));
    }

    void journal_level_items()
    {
        const QList<combo_item> expected{
            {QStringLiteral("Отслеживание"), u(0), no_icon},
            {QStringLiteral("Отладка"), u(1), no_icon},
            {QStringLiteral("Производительность"), u(2), no_icon},
            {QStringLiteral("Информация"), u(3), no_icon},
            {QStringLiteral("Предупреждение"), u(4), no_icon},
            {QStringLiteral("Ошибка"), u(5), no_icon},
            {QStringLiteral("Критическое"), u(6), no_icon},
        };
        QCOMPARE(describe(utils::journal_level_items), describe(expected));
    }

    void journal_category_items()
    {
        const combo_item separator{QString(), QVariant(0), no_icon};
        const QList<combo_item> expected{
            {QStringLiteral("Любой"), QVariant(1000), no_icon},
            separator,
            {QStringLiteral("FFmpeg"), u(1), no_icon},
            {QStringLiteral("Старый журнал"), u(14), no_icon},
            {QStringLiteral("Qt"), u(2), no_icon},
            separator,
            {QStringLiteral("Без уточнения"), u(0), no_icon},
            separator,
            {QStringLiteral("HTTP API"), u(4), no_icon},
            {QStringLiteral("Аппаратное ускорение"), u(10), no_icon},
            {QStringLiteral("Видеоаналитика"), u(3), no_icon},
            {QStringLiteral("Виды и камеры"), u(25), no_icon},
            {QStringLiteral("Журнал"), u(11), no_icon},
            {QStringLiteral("Загрузки"), u(8), no_icon},
            {QStringLiteral("Запись экрана"), u(19), no_icon},
            {QStringLiteral("Звук"), u(22), no_icon},
            {QStringLiteral("Карта"), u(15), no_icon},
            {QStringLiteral("Консоль"), u(5), no_icon},
            {QStringLiteral("Метрика"), u(16), no_icon},
            {QStringLiteral("Модели данных"), u(17), no_icon},
            {QStringLiteral("Мониторы и профили"), u(7), no_icon},
            {QStringLiteral("Обновление приложения"), u(24), no_icon},
            {QStringLiteral("План"), u(18), no_icon},
            {QStringLiteral("Плеер"), u(12), no_icon},
            {QStringLiteral("Поток плеера"), u(13), no_icon},
            {QStringLiteral("Сервер"), u(20), no_icon},
            {QStringLiteral("События"), u(9), no_icon},
            {QStringLiteral("Управление зонами"), u(26), no_icon},
            {QStringLiteral("Управление серверами"), u(21), no_icon},
            {QStringLiteral("Хранилище данных"), u(23), no_icon},
            {QStringLiteral("Ядро"), u(6), no_icon},
        };
        QCOMPARE(describe(utils::journal_category_items), describe(expected));
    }

    void journal_category_box()
    {
        QComboBox box;
        utils::fill_combo(&box, utils::journal_category_items, true);
        QCOMPARE(box.count(), 31);
        int separators = 0;
        QSet<uint> categories;
        for (int i = 0; i < box.count(); ++i) {
            if (box.itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"))
                ++separators;
            else if (i > 0)
                categories.insert(box.itemData(i).toUInt());
        }
        QCOMPARE(separators, 3);
        // Every journal category is offered exactly once.
        QCOMPARE(categories.size(), 27);
        QCOMPARE(*std::max_element(categories.cbegin(), categories.cend()), 26u);

        box.setCurrentIndex(10);
        utils::select_combo_item(&box, utils::journal_category_items, 1000);
        QCOMPARE(box.currentText(), QStringLiteral("Любой"));
        // Category 0 is "Без уточнения", never the separator before it.
        utils::select_combo_item(&box, utils::journal_category_items, 0u);
        QCOMPARE(box.currentText(), QStringLiteral("Без уточнения"));
    }

    void frame_rate_items()
    {
        const QList<combo_item> expected{
            {QStringLiteral("1 кадр/сек."), QVariant(1), no_icon},
            {QStringLiteral("5 кадров/сек."), QVariant(5), no_icon},
            {QStringLiteral("10 кадров/сек."), QVariant(10), no_icon},
            {QStringLiteral("15 кадров/сек."), QVariant(15), no_icon},
            {QStringLiteral("20 кадров/сек."), QVariant(20), no_icon},
            {QStringLiteral("25 кадров/сек."), QVariant(25), no_icon},
            {QStringLiteral("30 кадров/сек."), QVariant(30), no_icon},
        };
        QCOMPARE(describe(utils::frame_rate_items), describe(expected));
    }

    void screen_grid_items()
    {
        const QList<combo_item> expected{
            {QStringLiteral("1 камера"), QSize(1, 1), QStringLiteral(":svg/cam_view/grid1.svg")},
            {QStringLiteral("2×2"), QSize(2, 2), QStringLiteral(":svg/cam_view/grid2.svg")},
            {QStringLiteral("3×2"), QSize(3, 2), QStringLiteral(":svg/cam_view/grid3_2.svg")},
            {QStringLiteral("3×3"), QSize(3, 3), QStringLiteral(":svg/cam_view/grid3.svg")},
            {QStringLiteral("4×4"), QSize(4, 4), QStringLiteral(":svg/cam_view/grid4.svg")},
            {QStringLiteral("5×5"), QSize(5, 5), QStringLiteral(":svg/cam_view/grid5.svg")},
            {QStringLiteral("6×6"), QSize(6, 6), QStringLiteral(":svg/cam_view/grid6.svg")},
        };
        QCOMPARE(describe(utils::screen_grid_items), describe(expected));
        QCOMPARE(utils::combo_index(utils::screen_grid_items, QSize(3, 2)), 2);
        QCOMPARE(utils::combo_index(utils::screen_grid_items, QSize(2, 3)), 0);
    }
};

VELUNAR_TEST(choice_lists_test)
#include "test_choice_lists.moc"
