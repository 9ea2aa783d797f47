#include "core/mixins/collapsible_buttons.h"
#include "support/test_support.h"

#include <QtGui/QResizeEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QPushButton>


namespace {

// A bar of buttons tagged 1…n (listed in that order, so 1 folds first) and an
// overflow button.
class button_bar : public QWidget, public mixins::collapsible_buttons
{
public:
    explicit button_bar(int count)
    {
        QList<QWidget*> list;
        for (int i = 1; i <= count; ++i) {
            auto* button = new QPushButton(QString::number(i), this);
            button->setProperty("collapse_tag", uint(i));
            buttons << button;
            list << button;
        }
        more = new QPushButton(QStringLiteral("…"), this);
        set_buttons(list, more);
    }

    QWidget* button(int tag) const { return buttons.at(tag - 1); }

    // Tags of the folded available buttons, as the overflow menu lists them.
    QList<uint> folded_tags()
    {
        QList<uint> tags;
        const QList<QWidget*> folded = collapsed_buttons();
        for (QWidget* b : folded)
            tags << collapse_tag(b);
        return tags;
    }

    // Tags of the buttons the bar shows.
    QList<uint> shown_tags() const
    {
        QList<uint> tags;
        for (QWidget* b : buttons) {
            if (!b->isHidden())
                tags << b->property("collapse_tag").toUInt();
        }
        return tags;
    }

    bool more_shown() const { return !more->isHidden(); }

    QList<QWidget*> buttons;
    QWidget* more = nullptr;
};

// A bar that folds one step for every width class it narrows by and unfolds
// one for every class it widens by: 1400 and more, 1000…1399, 700…999, below 700.
class resizing_bar : public button_bar
{
public:
    using button_bar::button_bar;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        const int next = width_class(event->size().width());
        for (; width_mode < next; ++width_mode)
            collapse_step(true);
        for (; width_mode > next; --width_mode)
            collapse_step(false);
    }

private:
    static int width_class(int width)
    {
        int mode = 0;
        for (int threshold : {1400, 1000, 700}) {
            if (width < threshold)
                ++mode;
        }
        return mode;
    }

    int width_mode = 0;
};

QList<uint> tags(std::initializer_list<uint> list)
{
    return QList<uint>(list);
}

// "+-+" → fold, unfold, fold.
void run_steps(button_bar& bar, const QString& steps)
{
    for (QChar step : steps)
        bar.collapse_step(step == QLatin1Char('+'));
}

} // namespace

class TestCollapsibleButtons : public QObject
{
    Q_OBJECT

private slots:
    void set_buttons_shows_all_and_hides_overflow()
    {
        button_bar bar(3);
        QCOMPARE(bar.shown_tags(), tags({1, 2, 3}));
        QVERIFY(!bar.more_shown());
        QCOMPARE(bar.collapsed_count(), 0);
        QVERIFY(bar.collapsed_buttons().isEmpty());
    }

    void steps_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<uint>>("folded");

        QTest::newRow("first fold takes two") << 4 << "+" << tags({1, 2});
        QTest::newRow("next fold takes one") << 4 << "++" << tags({1, 2, 3});
        QTest::newRow("fold everything") << 4 << "+++" << tags({1, 2, 3, 4});
        QTest::newRow("nothing left to fold") << 4 << "++++" << tags({1, 2, 3, 4});
        QTest::newRow("two folded come back together") << 4 << "+-" << tags({});
        QTest::newRow("three folded, the last comes back") << 4 << "++-" << tags({1, 2});
        QTest::newRow("then the last two together") << 4 << "++--" << tags({});
        QTest::newRow("unfold with nothing folded") << 4 << "-" << tags({});
        QTest::newRow("fold again after unfolding") << 4 << "+-+" << tags({1, 2});
        QTest::newRow("three buttons, all folded") << 3 << "++" << tags({1, 2, 3});
        QTest::newRow("three buttons, back to two") << 3 << "++-" << tags({1, 2});
    }

    void steps()
    {
        QFETCH(int, count);
        QFETCH(QString, steps);
        QFETCH(QList<uint>, folded);

        button_bar bar(count);
        run_steps(bar, steps);
        QCOMPARE(bar.folded_tags(), folded);
        QCOMPARE(bar.collapsed_count(), folded.size());
        QList<uint> expected_shown;
        for (uint tag = 1; tag <= uint(count); ++tag) {
            if (!folded.contains(tag))
                expected_shown << tag;
        }
        QCOMPARE(bar.shown_tags(), expected_shown);
        // The overflow button follows the folds.
        QCOMPARE(bar.more_shown(), !folded.isEmpty());
    }

    void widths_data()
    {
        QTest::addColumn<QString>("widths");
        QTest::addColumn<bool>("events_available");
        QTest::addColumn<QList<uint>>("folded");
        QTest::addColumn<QList<uint>>("shown");

        QTest::newRow("wide") << "1500" << true << tags({}) << tags({1, 2, 3, 4});
        QTest::newRow("narrower") << "1500,1200" << true << tags({1, 2}) << tags({3, 4});
        QTest::newRow("same class again") << "1500,1200,1100" << true << tags({1, 2}) << tags({3, 4});
        QTest::newRow("narrow") << "1500,1200,900" << true << tags({1, 2, 3}) << tags({4});
        QTest::newRow("narrowest at once") << "1500,600" << true << tags({1, 2, 3, 4}) << tags({});
        QTest::newRow("widening by one class") << "1500,600,800" << true << tags({1, 2, 3}) << tags({4});
        QTest::newRow("widening to two folded") << "1500,900,1200" << true << tags({1, 2}) << tags({3, 4});
        QTest::newRow("wide again") << "1500,600,1500" << true << tags({}) << tags({1, 2, 3, 4});
        // Button 3 is out of the bar: it moves along hidden and does not count.
        QTest::newRow("unavailable, narrower") << "1500,1200" << false << tags({1, 2}) << tags({4});
        QTest::newRow("unavailable, narrow") << "1500,900" << false << tags({1, 2, 4}) << tags({});
        QTest::newRow("unavailable, wide again") << "1500,900,1500" << false << tags({}) << tags({1, 2, 4});
    }

    void widths()
    {
        QFETCH(QString, widths);
        QFETCH(bool, events_available);
        QFETCH(QList<uint>, folded);
        QFETCH(QList<uint>, shown);

        resizing_bar bar(4);
        bar.set_button_available(bar.button(3), events_available);
        bar.resize(1500, 60);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        for (const QString& width : widths.split(QLatin1Char(','))) {
            bar.resize(width.toInt(), 60);
            QCoreApplication::processEvents();
            QCOMPARE(bar.width(), width.toInt());
        }
        QCOMPARE(bar.folded_tags(), folded);
        QCOMPARE(bar.shown_tags(), shown);
        QCOMPARE(bar.more->isVisible(), !folded.isEmpty());
    }

    void availability_of_a_folded_button()
    {
        button_bar bar(4);
        run_steps(bar, QStringLiteral("++"));
        bar.set_button_available(bar.button(3), false);
        QCOMPARE(bar.folded_tags(), tags({1, 2}));
        QVERIFY(bar.more_shown());
        // Exactly two available are folded: both come back, the unavailable one
        // moves back without being shown.
        bar.collapse_step(false);
        QCOMPARE(bar.folded_tags(), tags({}));
        QCOMPARE(bar.shown_tags(), tags({1, 2, 4}));
        QVERIFY(!bar.more_shown());
        // Available again, in the bar: shown at once.
        bar.set_button_available(bar.button(3), true);
        QCOMPARE(bar.shown_tags(), tags({1, 2, 3, 4}));
    }

    void available_again_while_folded_stays_folded()
    {
        button_bar bar(4);
        bar.set_button_available(bar.button(2), false);
        QCOMPARE(bar.shown_tags(), tags({1, 3, 4}));
        bar.collapse_step(true);
        QCOMPARE(bar.folded_tags(), tags({1, 3}));
        bar.set_button_available(bar.button(2), true);
        QCOMPARE(bar.folded_tags(), tags({1, 2, 3}));
        QCOMPARE(bar.shown_tags(), tags({4}));
    }

    void overflow_hidden_when_no_available_button_is_folded()
    {
        button_bar bar(3);
        bar.collapse_step(true);
        bar.set_button_available(bar.button(1), false);
        QVERIFY(bar.more_shown());
        bar.set_button_available(bar.button(2), false);
        QCOMPARE(bar.collapsed_count(), 0);
        QVERIFY(!bar.more_shown());
        // Nothing available folded: unfolding does nothing.
        bar.collapse_step(false);
        QCOMPARE(bar.shown_tags(), tags({3}));
        QVERIFY(bar.button(1)->isHidden());
        QVERIFY(bar.button(2)->isHidden());
    }

    void fold_skips_when_only_unavailable_buttons_are_left()
    {
        button_bar bar(3);
        bar.set_button_available(bar.button(3), false);
        run_steps(bar, QStringLiteral("+"));
        QCOMPARE(bar.folded_tags(), tags({1, 2}));
        bar.collapse_step(true);
        QCOMPARE(bar.folded_tags(), tags({1, 2}));
        QVERIFY(bar.button(3)->isHidden());
    }

    void unmanaged_widgets()
    {
        button_bar bar(2);
        QPushButton stranger;
        stranger.setProperty("collapse_tag", 7u);
        stranger.hide();
        bar.set_button_available(&stranger, true);
        QVERIFY(stranger.isHidden());
        bar.set_button_available(nullptr, true);
        QCOMPARE(bar.collapse_tag(&stranger), 0u);
        QCOMPARE(bar.collapse_tag(nullptr), 0u);
        QCOMPARE(bar.collapse_tag(bar.more), 0u);
        QCOMPARE(bar.collapse_tag(bar.button(2)), 2u);
    }
};

VELUNAR_TEST(TestCollapsibleButtons)
#include "test_collapsible_buttons.moc"
