#include "core/utils/choice_lists.h"
#include "core/utils/combo_helpers.h"
#include "core/utils/manual_clock.h"
#include "support/test_support.h"
#include "widgets/VServerLoadingProgress.h"
#include "widgets/VTitleBar.h"
#include "widgets/small_widgets.h"

#include <QtTest/QtTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOptionToolButton>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QToolButton>
#include <functional>

namespace {

// Counts the tool buttons the style draws.
class counting_style : public QProxyStyle
{
public:
    mutable int drawn = 0;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (control == CC_ToolButton)
            ++drawn;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

// Two pictures of one size whose pixels differ by at most one step per channel (the
// rounding of an antialiased edge blended once more).
bool within_one(const QImage& first, const QImage& second)
{
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > 1 || qAbs(qGreen(p) - qGreen(q)) > 1 || qAbs(qBlue(p) - qBlue(q)) > 1
                || qAbs(qAlpha(p) - qAlpha(q)) > 1)
                return false;
        }
    }
    return true;
}

// A tool button whose style draws it straight onto the button, with the same text.
class direct_button : public QToolButton
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.text = option.fontMetrics.elidedText(text(), Qt::ElideRight, width() - VElidedButton::elide_margin);
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }
};

} // namespace

class small_widgets_test : public QObject
{
    Q_OBJECT

private slots:
    void loading_progress_texts()
    {
        VServerLoadingProgress progress;
        QVERIFY(progress.isHidden());
        progress.on_progress(1, 5, 0, 1);
        QCOMPARE(progress.text(), QStringLiteral("Подключение…"));
        QVERIFY(!progress.isHidden());
        progress.on_progress(1, 5, 1, 1);
        QCOMPARE(progress.text(), QStringLiteral("Подключение…"));
        progress.on_progress(4, 5, 100, 200);
        QCOMPARE(progress.text(), QStringLiteral("Обработка списка камер… 50%"));
        progress.on_progress(4, 5, 1, 3);
        QCOMPARE(progress.text(), QStringLiteral("Обработка списка камер… 33%"));
        progress.finish();
        QCOMPARE(progress.text(), QStringLiteral("Завершено"));
        progress.setStage(0, 0);
        QVERIFY(progress.isHidden());
    }

    void loading_progress_of_saved_servers()
    {
        VServerLoadingProgress progress;
        progress.on_server(QStringLiteral("Склад"), 2);
        progress.on_progress(1, 5, 0, 5);
        QCOMPARE(progress.text(), QStringLiteral("Склад (1 из 2) 0%"));
        progress.on_server(QStringLiteral("Офис"), 2);
        progress.on_progress(2, 5, 0, 1);
        QCOMPARE(progress.text(), QStringLiteral("Офис (2 из 2)"));
        progress.on_progress(4, 5, 3, 4);
        QCOMPARE(progress.text(), QStringLiteral("Офис (2 из 2) 75%"));
        progress.finish();
        QCOMPARE(progress.text(), QStringLiteral("Офис (2 из 2)"));
        // The next connection starts without the previous server.
        progress.on_progress(1, 5, 0, 1);
        QCOMPARE(progress.text(), QStringLiteral("Подключение…"));
    }

    void loading_progress_bar_keeps_value_above_its_count()
    {
        VServerLoadingProgress progress;
        auto* bar = progress.findChild<QProgressBar*>(QStringLiteral("bar"));
        progress.on_progress(3, 5, 0, 1);
        QCOMPARE(bar->value(), 3);
        progress.on_progress(7, 5, 0, 1);
        QCOMPARE(bar->value(), 3);
        QCOMPARE(progress.text(), QStringLiteral("Подключение SIP…"));
    }

    void hold_button_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("release_late"); // ms after the release
        QTest::newRow("short press lasts the minimum") << 100 << 400;
        QTest::newRow("long press ends at once") << 700 << 0;
    }

    void hold_button()
    {
        QFETCH(int, held);
        QFETCH(int, release_late);
        utils::manual_clock clock;
        VHoldButton button(nullptr, &clock);
        button.setMinHoldTime(500);
        QList<bool> seen;
        connect(&button, &VHoldButton::pressed, [&](bool down) { seen.append(down); });
        int clicks = 0;
        connect(&button, &QPushButton::clicked, [&] { ++clicks; });
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(seen, QList<bool>{true});
        clock.advance(held);
        QTest::mouseRelease(&button, Qt::LeftButton);
        if (release_late > 0) {
            QCOMPARE(seen, QList<bool>{true});
            clock.advance(release_late - 1);
            QCOMPARE(seen, QList<bool>{true});
            clock.advance(1);
        }
        QCOMPARE(seen, (QList<bool>{true, false}));
        QCOMPARE(clicks, 0);
    }

    void push_button_modifiers_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("ctrl_alt");
        QTest::addColumn<int>("ctrl");
        QTest::addColumn<int>("clicks");
        QTest::newRow("ctrl+alt") << int(Qt::ControlModifier | Qt::AltModifier) << 1 << 0 << 0;
        QTest::newRow("ctrl+alt+shift") << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) << 1 << 0 << 0;
        QTest::newRow("ctrl+shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << 0 << 1 << 0;
        QTest::newRow("alt") << int(Qt::AltModifier) << 0 << 0 << 1;
        QTest::newRow("none") << 0 << 0 << 0 << 1;
    }

    void push_button_modifiers()
    {
        QFETCH(int, modifiers);
        QFETCH(int, ctrl_alt);
        QFETCH(int, ctrl);
        QFETCH(int, clicks);
        VPushButton button;
        button.resize(80, 30);
        QSignalSpy alt_spy(&button, &VPushButton::ctrl_alt_clicked);
        QSignalSpy ctrl_spy(&button, &VPushButton::ctrl_clicked);
        QSignalSpy click_spy(&button, &QPushButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(alt_spy.size(), ctrl_alt);
        QCOMPARE(ctrl_spy.size(), ctrl);
        QCOMPARE(click_spy.size(), clicks);
    }

    void elided_label()
    {
        VElidedLabel label;
        label.resize(100, 20);
        label.show();
        const QString text = QStringLiteral("Очень длинная подпись камеры на складе номер семь");
        label.setText(text);
        QCOMPARE(label.toolTip(), text);
        QCOMPARE(label.text(), label.fontMetrics().elidedText(text, Qt::ElideRight, 84));
        QVERIFY(label.text().endsWith(QChar(0x2026)));
        QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= 84);
        const QString narrow = label.text();
        label.resize(300, 20);
        QVERIFY(label.text().size() > narrow.size());
    }

    void elided_button()
    {
        VElidedButton button;
        const QString text = QStringLiteral("Очень длинное название вида с камерами");
        button.setText(text);
        QCOMPARE(button.sizeHint().width(), button.fontMetrics().horizontalAdvance(text) + 44);
        button.resize(120, 30);
        QCOMPARE(button.shownText(), button.fontMetrics().elidedText(text, Qt::ElideRight, 84));
        QVERIFY(button.shownText().endsWith(QChar(0x2026)));
        QCOMPARE(button.text(), text);
    }

    // Over live video the button is painted again with every picture: the style
    // draws it again only when what it draws changes, and the picture stays the one
    // the style draws.
    void elided_button_is_drawn_by_the_style_once_per_look()
    {
        counting_style style;
        VElidedButton button;
        button.setStyle(&style);
        button.setText(QStringLiteral("Вход"));
        button.resize(120, 30);
        button.show();
        // A new look is drawn straight, then once more into the button's picture (the
        // window's activation may change the look meanwhile).
        const auto settle = [&button] {
            for (int i = 0; i < 3; ++i) {
                button.grab();
                QCoreApplication::processEvents();
            }
        };
        settle();
        const int drawn = style.drawn;
        const QImage first = button.grab().toImage();
        for (int i = 0; i < 5; ++i)
            QCOMPARE(button.grab().toImage(), first);
        QCOMPARE(style.drawn, drawn);

        // What the style is told of the button: text, size, state, a property of its own.
        const auto drawn_again = [&](const std::function<void()>& change) {
            const int before = style.drawn;
            change();
            settle();
            const int after = style.drawn;
            button.grab();
            button.grab();
            return after > before && style.drawn == after;
        };
        QVERIFY(drawn_again([&] { button.setText(QStringLiteral("Двор")); }));
        QVERIFY(button.grab().toImage() != first);
        QVERIFY(drawn_again([&] { button.resize(140, 30); }));
        QVERIFY(drawn_again([&] { button.setEnabled(false); }));
        QVERIFY(drawn_again([&] { button.setProperty("warning", true); }));
        button.setEnabled(true);
        button.resize(120, 30);
        button.setText(QStringLiteral("Вход"));
        settle();
        QCOMPARE(button.grab().toImage(), first);
        button.setStyle(nullptr);

        // The picture is what the style draws straight onto a button, in its font and
        // colours, under a style sheet too.
        QFont font = button.font();
        font.setBold(true);
        font.setPixelSize(17);
        button.setFont(font);
        QPalette palette = button.palette();
        palette.setColor(QPalette::ButtonText, QColor(200, 30, 30));
        button.setPalette(palette);
        button.setText(QStringLiteral("Очень длинное название камеры"));
        direct_button direct;
        direct.setFont(font);
        direct.setPalette(palette);
        direct.setText(button.text());
        direct.resize(button.size());
        // Both shown and without focus: the same state for the style.
        button.setFocusPolicy(Qt::NoFocus);
        direct.setFocusPolicy(Qt::NoFocus);
        direct.show();
        settle();
        QVERIFY(within_one(button.grab().toImage(), direct.grab().toImage()));
        for (const QString& sheet :
             {QStringLiteral("QToolButton { color: #30a050; border: 1px solid white; border-radius: 4px; }"),
              QStringLiteral("QToolButton { color: white; background: #1d1f21; font-weight: normal; }")}) {
            button.setStyleSheet(sheet);
            direct.setStyleSheet(sheet);
            settle();
            QVERIFY(within_one(button.grab().toImage(), direct.grab().toImage()));
        }
    }

    void combo_separators()
    {
        VComboBox box;
        utils::fill_combo(&box, utils::journal_category_items, true);
        QCOMPARE(box.count(), 31);
        QAbstractItemDelegate* delegate = box.view()->itemDelegate();
        QVERIFY(qobject_cast<delegates::combo_box*>(delegate));
        QStyleOptionViewItem option;
        option.initFrom(box.view());
        int separators = 0;
        for (int row = 0; row < box.count(); ++row) {
            const QModelIndex index = box.model()->index(row, 0);
            const QSize hint = delegate->sizeHint(option, index);
            if (delegates::combo_box::is_separator(index)) {
                ++separators;
                QCOMPARE(hint, QSize(0, 7));
            } else {
                QVERIFY(hint.height() > 7);
            }
        }
        QCOMPARE(separators, 3);
    }

    void flashing_button()
    {
        utils::manual_clock clock;
        VFlashingToolButton button(nullptr, &clock);
        button.setCheckable(true);
        button.uncheckAndFlash();
        QCOMPARE(clock.pending(), 0);
        QVERIFY(!button.property("warning").toBool());

        button.setChecked(true);
        button.uncheckAndFlash();
        QVERIFY(!button.isChecked());
        clock.advance(199);
        QVERIFY(!button.property("warning").toBool());
        clock.advance(1);
        QVERIFY(button.property("warning").toBool());
        clock.advance(200);
        QVERIFY(!button.property("warning").toBool());
        QCOMPARE(clock.pending(), 0);
    }

    void search_box()
    {
        VSearch search;
        auto* input = search.findChild<QLineEdit*>(QStringLiteral("input"));
        auto* clear = search.findChild<QPushButton*>(QStringLiteral("clear_btn"));
        auto* find = search.findChild<QPushButton*>(QStringLiteral("find_btn"));
        QSignalSpy found(&search, &VSearch::find);
        QSignalSpy searching(&search, &VSearch::searching);
        QVERIFY(clear->isHidden());
        QVERIFY(!find->isEnabled());
        QTest::keyClicks(input, QStringLiteral("cam"));
        QVERIFY(!clear->isHidden());
        QVERIFY(find->isEnabled());
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.last().first().toString(), QStringLiteral("cam"));
        search.setFindOnEnter(false);
        QTest::keyClick(input, Qt::Key_Enter);
        QCOMPARE(found.size(), 1);
        clear->click();
        QCOMPARE(searching.last().first().toString(), QString());
        QVERIFY(clear->isHidden());
    }

    // Placed in a title bar, the search field keeps the look its sheet gives it: the
    // bar's rule for transparent children does not win over it.
    void search_box_in_the_title_bar()
    {
        QWidget window;
        window.resize(900, 40);
        auto* bar = new VTitleBar(&window, &window);
        auto* search = new VSearch;
        search->setFixedWidth(420);
        bar->setRightTitleBarWidget(search);
        bar->setGeometry(0, 0, 900, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* input = search->findChild<QLineEdit*>(QStringLiteral("input"));
        QVERIFY(input->isVisible());
        const QImage image = input->grab().toImage();
        QCOMPARE(image.pixelColor(image.width() - 4, image.height() / 2).name(), QStringLiteral("#333537"));
    }

    void cancelable_progress()
    {
        VCancelableProgress progress;
        QSignalSpy cancelled(&progress, &VCancelableProgress::cancel);
        auto* bar = progress.findChild<QProgressBar*>(QStringLiteral("bar"));
        progress.setBarVisible(false);
        QVERIFY(bar->isHidden());
        QCOMPARE(progress.property("no_bar").toBool(), true);
        progress.setProperty("no_bar", false); // a second call must not touch it
        progress.setBarVisible(false);
        QCOMPARE(progress.property("no_bar").toBool(), false);
        progress.setSmall(true);
        QCOMPARE(progress.property("small").toBool(), true);
        auto* box = progress.findChild<QDialogButtonBox*>(QStringLiteral("button"));
        QVERIFY(box->button(QDialogButtonBox::Cancel)->text().isEmpty());
        box->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(cancelled.size(), 1);
    }

    void logo_label()
    {
        testsupport::temp_dir dir;
        QImage still(200, 100, QImage::Format_ARGB32);
        still.fill(Qt::red);
        QVERIFY(still.save(dir.file(QStringLiteral("logo.png"))));
        VLogoLabel label;
        label.resize(100, 40);
        QSignalSpy changed(&label, &VLogoLabel::logo_changed);
        label.setLogo(dir.file(QStringLiteral("logo.png")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.last().at(1).toBool(), false);
        QCOMPARE(label.pixmap(Qt::ReturnByValue).size(), QSize(100, 50));
        label.setLogo(dir.file(QStringLiteral("missing.png")));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(label.pixmap(Qt::ReturnByValue).size(), QSize(100, 50));
        widgets::init_icons();
        label.setLogo(QStringLiteral(":svg/login_logo.svg"));
        QCOMPARE(changed.size(), 2);
        QVERIFY(!label.pixmap(Qt::ReturnByValue).isNull());
    }

    void popup_frame()
    {
        PopupFrame frame(false);
        QVERIFY(frame.windowFlags() & Qt::Tool);
        QVERIFY(frame.windowFlags() & Qt::FramelessWindowHint);
        QSignalSpy hidden(&frame, &PopupFrame::wasHidden);
        frame.show();
        frame.hide();
        QCOMPARE(hidden.size(), 1);
    }

    void clickable_label()
    {
        VClickableLabel label;
        QSignalSpy clicked(&label, &VClickableLabel::clicked);
        QTest::mousePress(&label, Qt::RightButton);
        QCOMPARE(clicked.size(), 1);
        QTest::mouseDClick(&label, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
    }
};

VELUNAR_TEST(small_widgets_test)
#include "test_small_widgets.moc"
