#include "support/test_support.h"
#include "widgets/account_management_delegate.h"
#include "widgets/label_delegate.h"
#include "widgets/settings_nav_delegate.h"
#include "widgets/table_background_delegate.h"
#include "widgets/zone_control_button_delegate.h"
#include "widgets/zone_schemas_button_delegate.h"

#include <QtGui/QPainter>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QTreeView>
#include <QtTest/QtTest>

#include <memory>

namespace {

// A style that records every item it is asked to draw, and draws it only when told.
class recording_style : public QProxyStyle
{
public:
    struct drawn {
        QStyle::State state;
        QString text;
        QBrush background;
    };

    recording_style()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_ItemViewItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
                items.append({item->state, item->text, item->backgroundBrush});
            if (!draw_items)
                return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    bool draw_items = true;
    mutable QList<drawn> items;
};

// One cell painted by a delegate onto a plain image, through the recording style.
struct cell_painter {
    std::unique_ptr<recording_style> style = std::make_unique<recording_style>();
    QWidget widget;
    QStandardItemModel model{1, 1};

    cell_painter()
    {
        widget.setStyle(style.get());
        model.setItem(0, 0, new QStandardItem);
        QFont font = widget.font();
        font.setPixelSize(20);
        font.setBold(true);
        widget.setFont(font);
    }

    QStandardItem* item() { return model.item(0, 0); }

    QImage paint(const QStyledItemDelegate& delegate, QStyle::State state, const QColor& fill = Qt::white)
    {
        QImage image(400, 40, QImage::Format_ARGB32);
        image.fill(fill);
        QStyleOptionViewItem option;
        option.initFrom(&widget);
        option.rect = image.rect();
        option.state = state;
        option.widget = &widget;
        option.font = widget.font();
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
        return image;
    }

    int text_width(const QString& text) const { return QFontMetrics(widget.font()).horizontalAdvance(text); }
};

// The first column holding a pixel other than the fill, -1 for none.
int first_ink_column(const QImage& image, const QColor& fill)
{
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) != fill)
                return x;
        }
    }
    return -1;
}

bool has_pixel(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == color)
                return true;
        }
    }
    return false;
}

const QStyle::State hovered_focused = QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_HasFocus;

QStandardItem* zone_row(uint zone, const QString& state, const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setData(zone, Qt::UserRole);
    item->setData(state, Qt::UserRole + 1);
    return item;
}

QStandardItem* plans_row(uint zone, const QList<uint>& plans)
{
    auto* item = new QStandardItem(QStringLiteral("Зона %1").arg(zone));
    item->setData(zone, Qt::UserRole);
    item->setData(QVariant::fromValue(plans), Qt::UserRole + 1);
    return item;
}

// A shown tree over the model with the delegate, painted once.
void show_painted(QTreeView& view)
{
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.viewport()->repaint();
}

} // namespace

class item_delegates_test : public QObject
{
    Q_OBJECT

private slots:
    // The background brush shows under the text, also with the mouse over the row.
    void table_background_under_hover()
    {
        cell_painter cell;
        cell.item()->setText(QStringLiteral("Текст"));
        cell.item()->setBackground(QBrush(Qt::red));
        delegates::table_background delegate;
        const QImage image = cell.paint(delegate, hovered_focused);
        QCOMPARE(image.pixelColor(390, 20), QColor(Qt::red));
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::red));
        QCOMPARE(cell.style->items.size(), 2);
        for (const auto& drawn : cell.style->items) {
            QVERIFY(!drawn.state.testFlag(QStyle::State_MouseOver));
            QVERIFY(!drawn.state.testFlag(QStyle::State_HasFocus));
        }
        QVERIFY(cell.style->items.at(0).text.isEmpty());
        QCOMPARE(cell.style->items.at(1).text, QStringLiteral("Текст"));
        QCOMPARE(cell.style->items.at(1).background.color().alpha(), 0);
    }

    void label_hover_data()
    {
        QTest::addColumn<bool>("hover_enabled");
        QTest::newRow("hover off") << false;
        QTest::newRow("hover on") << true;
    }

    // Hover reaches the style only when enabled; focus never does.
    void label_hover()
    {
        QFETCH(bool, hover_enabled);
        cell_painter cell;
        cell.item()->setText(QStringLiteral("Зона"));
        for (auto* delegate : std::initializer_list<delegates::label*>{
                 new delegates::label, new delegates::zone_control_button, new delegates::zone_schemas_button}) {
            delegate->set_hover_enabled(hover_enabled);
            cell.style->items.clear();
            cell.paint(*delegate, hovered_focused);
            QCOMPARE(cell.style->items.size(), 1);
            QCOMPARE(cell.style->items.at(0).state.testFlag(QStyle::State_MouseOver), hover_enabled);
            QVERIFY(!cell.style->items.at(0).state.testFlag(QStyle::State_HasFocus));
            delete delegate;
        }
    }

    // The details text starts 12 px after the item's text.
    void label_details()
    {
        cell_painter cell;
        cell.style->draw_items = false;
        cell.item()->setText(QStringLiteral("Зона склада"));
        cell.item()->setData(QStringLiteral("ЖЖ"), delegates::label::details_role);
        delegates::label delegate;
        const QImage image = cell.paint(delegate, QStyle::State_Enabled, Qt::black);
        const int start = first_ink_column(image, Qt::black);
        const int expected = cell.text_width(QStringLiteral("Зона склада")) + 12;
        QVERIFY2(start >= expected && start <= expected + 3, qPrintable(QString::number(start)));
        QVERIFY(has_pixel(image, QColor(QStringLiteral("#0575ad"))));
    }

    void zone_control_buttons_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("unknown") << QStringLiteral("unknown") << false;
        QTest::newRow("alert") << QStringLiteral("alert") << false;
        QTest::newRow("fault") << QStringLiteral("fault") << false;
        QTest::newRow("armed") << QStringLiteral("armed") << true;
        QTest::newRow("disarmed") << QStringLiteral("disarmed") << true;
    }

    void zone_control_buttons()
    {
        QFETCH(QString, state);
        QFETCH(bool, enabled);
        QStandardItemModel model;
        model.appendRow(zone_row(17, state, QStringLiteral("Поставить на охрану")));
        QTreeView view;
        view.setModel(&model);
        auto* delegate = new delegates::zone_control_button(&view);
        view.setItemDelegate(delegate);
        show_painted(view);
        auto* button = qobject_cast<QPushButton*>(view.indexWidget(model.index(0, 0)));
        QVERIFY(button);
        QCOMPARE(button->isEnabled(), enabled);
        QCOMPARE(button->text(), QStringLiteral("Поставить на охрану"));
        QCOMPARE(button->property("type").toString(), QStringLiteral("control"));
        QCOMPARE(button->property("state").toString(), state);
        QCOMPARE(button->property("zone").toUInt(), 17u);
        QSignalSpy clicked(delegate, &delegates::zone_control_button::button);
        button->click();
        QCOMPARE(clicked.size(), enabled ? 1 : 0);
        if (enabled)
            QCOMPARE(clicked.at(0).at(0).toUInt(), 17u);

        // The key turning to "alert" disables the button at the editor's refresh.
        model.item(0, 0)->setData(QStringLiteral("alert"), Qt::UserRole + 1);
        QCOMPARE(view.indexWidget(model.index(0, 0)), button);
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->property("state").toString(), QStringLiteral("alert"));
        model.item(0, 0)->setData(QStringLiteral("armed"), Qt::UserRole + 1);
        QVERIFY(button->isEnabled());
    }

    void zone_schemas_buttons()
    {
        QStandardItemModel model;
        model.appendRow(plans_row(3, {1, 2}));
        model.appendRow(plans_row(4, {}));
        QTreeView view;
        view.setModel(&model);
        auto* delegate = new delegates::zone_schemas_button(&view);
        view.setItemDelegate(delegate);
        show_painted(view);
        auto* button = qobject_cast<QPushButton*>(view.indexWidget(model.index(0, 0)));
        QVERIFY(button);
        QVERIFY(!view.indexWidget(model.index(1, 0)));
        QCOMPARE(button->property("type").toString(), QStringLiteral("schemas"));
        QCOMPARE(button->property("zone").toUInt(), 3u);
        QCOMPARE(button->toolTip(), QStringLiteral("Открыть план зоны"));
        QCOMPARE(button->iconSize(), QSize(24, 24));
        QVERIFY(!button->icon().isNull());

        QSignalSpy clicked(delegate, &delegates::zone_schemas_button::button);
        button->click();
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).toUInt(), 3u);
        QCOMPARE(clicked.at(0).at(1).toPoint(), button->mapToGlobal(QPoint(0, 0)));

        // The plans gone, the button goes at the next paint; plans back, it comes back.
        model.item(0, 0)->setData(QVariant::fromValue(QList<uint>{}), Qt::UserRole + 1);
        view.viewport()->repaint();
        QVERIFY(!view.indexWidget(model.index(0, 0)));
        model.item(1, 0)->setData(QVariant::fromValue(QList<uint>{9}), Qt::UserRole + 1);
        view.viewport()->repaint();
        QVERIFY(view.indexWidget(model.index(1, 0)));
    }

    // The details start 48 px further right on a row with an icon.
    void settings_nav_details_offset()
    {
        const auto details_start = [](bool icon, uint level) {
            cell_painter cell;
            cell.style->draw_items = false;
            cell.item()->setText(QStringLiteral("Сеть"));
            cell.item()->setData(level, delegates::settings_nav::level_role);
            cell.item()->setData(QStringLiteral("ЖЖ"), delegates::settings_nav::details_role);
            if (icon) {
                QPixmap pixmap(16, 16);
                pixmap.fill(Qt::green);
                cell.item()->setIcon(QIcon(pixmap));
            }
            delegates::settings_nav delegate;
            return first_ink_column(cell.paint(delegate, QStyle::State_Enabled, Qt::black), Qt::black);
        };
        const int plain = details_start(false, 0);
        cell_painter reference;
        const int expected = reference.text_width(QStringLiteral("Сеть")) + 24;
        QVERIFY2(plain >= expected && plain <= expected + 3, qPrintable(QString::number(plain)));
        QCOMPARE(details_start(true, 0), plain + 48);
        QCOMPARE(details_start(false, 2), plain + 40);
    }

    void settings_nav_colours_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("other");
        QTest::newRow("selected") << true << QColor(QStringLiteral("#dddede")) << QColor(QStringLiteral("#0575ad"));
        QTest::newRow("plain") << false << QColor(QStringLiteral("#0575ad")) << QColor(QStringLiteral("#dddede"));
    }

    void settings_nav_colours()
    {
        QFETCH(bool, selected);
        QFETCH(QColor, colour);
        QFETCH(QColor, other);
        cell_painter cell;
        cell.style->draw_items = false;
        cell.item()->setText(QStringLiteral("Сеть"));
        cell.item()->setData(QStringLiteral("ЖЖЖ"), delegates::settings_nav::details_role);
        delegates::settings_nav delegate;
        const QStyle::State state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
        const QImage image = cell.paint(delegate, state | QStyle::State_HasFocus, Qt::black);
        QVERIFY(has_pixel(image, colour));
        QVERIFY(!has_pixel(image, other));
        for (const auto& drawn : cell.style->items)
            QVERIFY(!drawn.state.testFlag(QStyle::State_HasFocus));
        QCOMPARE(cell.style->items.size(), 2);
        QVERIFY(cell.style->items.at(0).text.isEmpty());
        QCOMPARE(cell.style->items.at(1).text, QStringLiteral("Сеть"));
    }

    void account_flag_data()
    {
        QTest::addColumn<QVariant>("flag");
        QTest::addColumn<bool>("on");
        QTest::newRow("flagged") << QVariant(true) << true;
        QTest::newRow("not flagged") << QVariant(false) << false;
        QTest::newRow("no flag") << QVariant() << false;
    }

    void account_flag()
    {
        QFETCH(QVariant, flag);
        QFETCH(bool, on);
        cell_painter cell;
        cell.item()->setText(QStringLiteral("admin"));
        cell.item()->setData(flag, delegates::settings::account_management::flag_role);
        delegates::settings::account_management delegate;
        cell.paint(delegate, QStyle::State_Enabled);
        QCOMPARE(cell.style->items.size(), 1);
        QCOMPARE(cell.style->items.at(0).state.testFlag(QStyle::State_On), on);
    }
};

VELUNAR_TEST(item_delegates_test)
#include "test_item_delegates.moc"
