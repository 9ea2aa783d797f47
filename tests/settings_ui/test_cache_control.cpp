// The cache control alone, over a store of the test's own: its form, the limits in
// one-row and two-row mode, the switch, the statistics and their refresh, the clear
// button with and without a store.
#include "core/mixins/cache_storage.h"
#include "settings_ui/VCacheControl.h"
#include "support/test_support.h"

#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

namespace {

// A store whose count and memory the test sets.
class fake_store : public mixins::cache_storage
{
public:
    explicit fake_store(bool tracking)
        : tracking(tracking)
    {
    }

    qint64 count() override { return entries; }
    bool lifecycle_supported() const override { return true; }
    bool memory_tracking() const override { return tracking; }
    QList<record> counters() override { return standard_counters(entries); }
    QList<record> params() const override { return standard_params(); }
    void set_memory(qint64 bytes) { memory_used = bytes; }

    qint64 entries = 0;
    int clears = 0;

protected:
    void do_clear() override
    {
        entries = 0;
        memory_used = 0;
        ++clears;
    }
    void cleanup() override {}

private:
    const bool tracking;
};

template <typename T>
T* child(const QWidget& w, const char* name)
{
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

QString text_of(const QWidget& w, const char* name)
{
    return child<QLabel>(w, name)->text();
}

// A show or hide event as the window system sends it (minimised, restored).
void send_spontaneous(QWidget* widget, QEvent::Type type)
{
    QEvent event(type);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(widget, &event);
}

} // namespace

class cache_control_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::use_russian_locale(); }

    void form()
    {
        VCacheControl control;
        QCOMPARE(control.size(), QSize(430, 250));
        auto* enabled = child<QCheckBox>(control, "enabled");
        QCOMPARE(enabled->text(), QString());
        QCOMPARE(enabled->accessibleName(), QStringLiteral("Включить кэш"));
        QCOMPARE(child<QGroupBox>(control, "param_group")->title(), QStringLiteral("Параметры:"));
        QCOMPARE(child<QGroupBox>(control, "stat_group")->title(), QStringLiteral("Статистика:"));
        auto* params = child<QFormLayout>(control, "param_form_layout");
        QCOMPARE(params->horizontalSpacing(), 8);
        QCOMPARE(params->verticalSpacing(), 4);
        auto* stats = child<QFormLayout>(control, "stat_form_layout");
        QCOMPARE(stats->horizontalSpacing(), 8);
        QCOMPARE(stats->verticalSpacing(), 4);

        auto* count_e = child<QCheckBox>(control, "max_count_e");
        QCOMPARE(count_e->text(), QStringLiteral("Максимальное количество объектов:"));
        QCOMPARE(count_e->accessibleName(), QStringLiteral("Ограничить количество"));
        auto* count = child<QSpinBox>(control, "max_count");
        QCOMPARE(count->suffix(), QStringLiteral(" ед."));
        QCOMPARE(count->accessibleName(), QStringLiteral("Максимальное количество"));
        QCOMPARE(count->minimum(), 1);
        QCOMPARE(count->maximum(), 10000);
        QCOMPARE(count->value(), 500);
        auto* lifecycle_e = child<QCheckBox>(control, "max_lifecycle_e");
        QCOMPARE(lifecycle_e->text(), QStringLiteral("Максимальное время кэша:"));
        QCOMPARE(lifecycle_e->accessibleName(), QStringLiteral("Ограничить срок хранения"));
        auto* lifecycle = child<QSpinBox>(control, "max_lifecycle");
        QCOMPARE(lifecycle->suffix(), QStringLiteral(" мин"));
        QCOMPARE(lifecycle->accessibleName(), QStringLiteral("Максимальное время хранения (мин)"));
        QCOMPARE(lifecycle->minimum(), 1);
        QCOMPARE(lifecycle->maximum(), 10);
        QCOMPARE(lifecycle->value(), 5);
        QCOMPARE(text_of(control, "cache_size_l"), QStringLiteral("Приблизительный размер кэша:"));
        QCOMPARE(text_of(control, "cache_objects_l"), QStringLiteral("Количество объектов кэша:"));
        QCOMPARE(text_of(control, "cache_size"), QString());
        QCOMPARE(text_of(control, "cache_objects"), QString());
        auto* clear = child<QPushButton>(control, "clear_btn");
        QCOMPARE(clear->text(), QStringLiteral("Очистить"));
        QCOMPARE(clear->accessibleName(), QStringLiteral("Очистить кэш"));

        // Both rows hidden, the limits disabled.
        control.show();
        QVERIFY(!child<QGroupBox>(control, "param_group")->isVisible());
        QVERIFY(!count_e->isVisibleTo(&control) && !count->isVisibleTo(&control));
        QVERIFY(!lifecycle_e->isVisibleTo(&control) && !lifecycle->isVisibleTo(&control));
        QVERIFY(!enabled->isChecked());
        QVERIFY(!count->isEnabled() && !lifecycle->isEnabled());
    }

    void limits_data()
    {
        QTest::addColumn<bool>("two_rows");
        QTest::newRow("count row only") << false;
        QTest::newRow("both rows") << true;
    }

    void limits()
    {
        QFETCH(bool, two_rows);
        VCacheControl control;
        control.set_max_count_visible(true);
        control.set_max_lifecycle_visible(two_rows);
        control.set_cache_enabled(true);
        control.show();
        auto* count_e = child<QCheckBox>(control, "max_count_e");
        auto* count = child<QSpinBox>(control, "max_count");
        QVERIFY(child<QGroupBox>(control, "param_group")->isVisible());
        QCOMPARE(child<QSpinBox>(control, "max_lifecycle")->isVisible(), two_rows);
        QCOMPARE(count_e->property("single_value").toBool(), !two_rows);
        QCOMPARE(count_e->isCheckable(), two_rows);
        QCOMPARE(count_e->minimumHeight(), two_rows ? 0 : 30);

        control.set_max_count(0);
        QCOMPARE(count->value(), 1);
        QCOMPARE(control.max_count(), two_rows ? 0 : 1);
        QCOMPARE(count->isEnabled(), !two_rows);
        control.set_max_count(700);
        QVERIFY(count->isEnabled());
        QCOMPARE(control.max_count(), 700);

        if (!two_rows)
            return;
        auto* lifecycle_e = child<QCheckBox>(control, "max_lifecycle_e");
        auto* lifecycle = child<QSpinBox>(control, "max_lifecycle");
        control.set_max_lifecycle(7);
        QVERIFY(lifecycle_e->isChecked());
        QVERIFY(lifecycle->isEnabled());
        QCOMPARE(control.max_lifecycle(), 7);
        control.set_max_lifecycle(0);
        QVERIFY(!lifecycle_e->isChecked());
        QVERIFY(!lifecycle->isEnabled());
        QCOMPARE(control.max_lifecycle(), 0);
        // A click on the caption puts the limit back in force.
        lifecycle_e->click();
        QVERIFY(lifecycle->isEnabled());
        QCOMPARE(control.max_lifecycle(), 1);

        // Off greys every limit; on gives back only the checked ones.
        control.set_cache_enabled(false);
        QVERIFY(!count->isEnabled() && !lifecycle->isEnabled() && !lifecycle_e->isEnabled());
        lifecycle_e->setChecked(false);
        child<QCheckBox>(control, "enabled")->click();
        QVERIFY(control.is_cache_enabled());
        QVERIFY(count->isEnabled());
        QVERIFY(!lifecycle->isEnabled());
    }

    void forced_switch()
    {
        VCacheControl control;
        control.set_max_count_visible(true);
        control.force_cache_enabled(true);
        control.show();
        auto* enabled = child<QCheckBox>(control, "enabled");
        auto* count = child<QSpinBox>(control, "max_count");
        QVERIFY(enabled->isChecked());
        QVERIFY(!enabled->isEnabled());
        QVERIFY(control.is_cache_enabled());
        QVERIFY(count->isEnabled());
        // The limits still follow the switch's state.
        enabled->setChecked(false);
        QVERIFY(!count->isEnabled());
        control.force_cache_enabled(false);
        QVERIFY(enabled->isEnabled());
        QVERIFY(!enabled->isChecked());
    }

    void statistics()
    {
        fake_store untracked(false);
        fake_store tracked(true);
        untracked.entries = 12345;
        tracked.entries = 3;
        tracked.set_memory(3 * 1024 * 1024 / 2);
        VCacheControl a;
        VCacheControl b;
        a.set_storage(&untracked);
        b.set_storage(&tracked);
        QCOMPARE(text_of(a, "cache_size"), QStringLiteral("н/д"));
        QCOMPARE(text_of(a, "cache_objects"), QStringLiteral("12\u00a0345"));
        QCOMPARE(text_of(b, "cache_size"), QStringLiteral("1,50 МБ"));
        QCOMPARE(text_of(b, "cache_objects"), QStringLiteral("3"));
    }

    // The refresh runs from a show by the program to a hide by the program; the
    // window system's own hide and show leave it as it is.
    void refresh_timer()
    {
        fake_store store(true);
        VCacheControl control;
        control.set_storage(&store);
        auto* timer = control.findChild<QTimer*>();
        QVERIFY(timer);
        QVERIFY(!timer->isActive());
        QCOMPARE(text_of(control, "cache_objects"), QStringLiteral("0"));

        store.entries = 42;
        control.show();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 2000);
        QCOMPARE(text_of(control, "cache_objects"), QStringLiteral("42"));

        send_spontaneous(&control, QEvent::Hide);
        QVERIFY(timer->isActive());
        control.hide();
        QVERIFY(!timer->isActive());
        store.entries = 43;
        send_spontaneous(&control, QEvent::Show);
        QVERIFY(!timer->isActive());
        QCOMPARE(text_of(control, "cache_objects"), QStringLiteral("42"));
        control.show();
        QVERIFY(timer->isActive());
        QCOMPARE(text_of(control, "cache_objects"), QStringLiteral("43"));
        // Every tick refreshes.
        store.entries = 44;
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
        QCOMPARE(text_of(control, "cache_objects"), QStringLiteral("44"));
    }

    void clear_button()
    {
        VCacheControl unbound;
        QSignalSpy unbound_cleared(&unbound, &VCacheControl::cleared);
        child<QPushButton>(unbound, "clear_btn")->click();
        QCOMPARE(unbound_cleared.count(), 1);
        QCOMPARE(text_of(unbound, "cache_objects"), QString());

        fake_store store(true);
        store.entries = 9;
        store.set_memory(2048);
        VCacheControl control;
        control.set_storage(&store);
        QSignalSpy cleared(&control, &VCacheControl::cleared);
        QCOMPARE(text_of(control, "cache_size"), QStringLiteral("2,00 КБ"));
        child<QPushButton>(control, "clear_btn")->click();
        QCOMPARE(store.clears, 1);
        QCOMPARE(cleared.count(), 0);
        QCOMPARE(text_of(control, "cache_objects"), QStringLiteral("0"));
        QCOMPARE(text_of(control, "cache_size"), QStringLiteral("0 байт"));
    }
};

VELUNAR_TEST(cache_control_test)
#include "test_cache_control.moc"
