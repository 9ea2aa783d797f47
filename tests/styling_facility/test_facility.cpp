#include "core/logs/journal.h"
#include "styling/facility.h"
#include "styling/parser.h"
#include "core/utils/widgets.h"
#include "settings/app_settings.h"
#include "support/test_support.h"

#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <memory>

#include <sys/stat.h>

namespace {

const QString global = QStringLiteral("global");
const QString login = QStringLiteral("LoginDialog");
const QString login_window = QStringLiteral("Окно входа");
const QString settings_window = QStringLiteral("Окно настроек");

// The registry's records since the watch began, "level function: text",
// once per occurrence (a folded record counts its repeats).
class styling_records
{
public:
    styling_records()
        : first(testsupport::last_journal_id())
    {
    }

    QStringList texts() const
    {
        QStringList out;
        for (const logs::record& r : testsupport::journal_records_since(first, logs::category::core)) {
            if (r.source != QLatin1String("Styling"))
                continue;
            for (qint64 i = 0; i <= r.repeats; ++i) {
                out << QStringLiteral("%1 %2: %3")
                           .arg(logs::level_name(r.level), r.function, r.lines.join(QLatin1Char('\n')));
            }
        }
        return out;
    }

private:
    qint64 first;
};

QString address(const QObject* object)
{
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(object), 16, 16, QLatin1Char('0'));
}

QString header(const QString& sheet)
{
    return QStringLiteral("/* ---------------- CSS file \"%1.css\": ---------------- */").arg(sheet);
}

settings::app_settings with_custom_rules(const QString& path)
{
    settings::app_settings app;
    app.branding.custom_rules_file = path;
    return app;
}

std::unique_ptr<styling::facility> plain_registry()
{
    return std::make_unique<styling::facility>(settings::app_settings());
}

QIcon filled_icon(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// "object_name:ClassName" with the children in brackets; layouts marked "L",
// spacers "S".
QString tree_text(const styling::facility::analyze_record& node)
{
    QString text = node.object_name + QLatin1Char(':') + node.class_name;
    if (node.layout)
        text += QStringLiteral(" L");
    if (node.spacer)
        text += QStringLiteral(" S");
    if (!node.children.isEmpty()) {
        QStringList children;
        for (const auto& child : node.children)
            children << tree_text(child);
        text += QStringLiteral(" [") + children.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return text;
}

} // namespace

class facility_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { logs::journal::instance()->set_stdout_enabled(false); }

    void cleanup() { QApplication::setWindowIcon(QIcon()); }

    // The resources hold the shared sheet and the sign-in window's sheet; the
    // sign-in sheet uses the shared constants.
    void composed_sheet_holds_headers_in_order_with_custom_rules_last()
    {
        testsupport::temp_dir dir;
        const QByteArray custom = "/* фирменные цвета */\nQLabel { color: var(blue); }\n";
        QVERIFY(dir.write(QStringLiteral("custom.css"), custom));
        styling::facility registry(with_custom_rules(dir.file(QStringLiteral("custom.css"))));
        QCOMPARE(registry.stylesheet(styling::facility::custom_styles), QString::fromUtf8(custom));

        QDialog dialog;
        registry.add(login_window, &dialog, {global, login});

        const QString global_text = utils::load_stylesheet(global, false);
        const QString login_text = utils::load_stylesheet(login, false);
        QVERIFY(global_text.contains(QLatin1String("@constants")));
        QVERIFY(!login_text.isEmpty());
        const QString expected = styling::parser().process(
            QStringList{header(global), global_text, header(login), login_text,
                        header(styling::facility::custom_styles), QString::fromUtf8(custom)}
                .join(QLatin1Char('\n')));
        QCOMPARE(registry.style(login_window, false), expected);
        QCOMPARE(dialog.styleSheet(), expected);
        QCOMPARE(registry.style(login_window, true), expected);

        const int g = expected.indexOf(header(global));
        const int l = expected.indexOf(header(login));
        const int c = expected.indexOf(header(styling::facility::custom_styles));
        QVERIFY(g == 0 && g < l && l < c);
        QCOMPARE(expected.count(QLatin1String("CSS file")), 3);
        // Constants of the shared sheet reach the rules after it, and no dialect is left.
        QVERIFY(expected.contains(QLatin1String("rgba(32, 160, 226, 1.000)")));
        QVERIFY(expected.mid(c).contains(QLatin1String("QLabel { color: #3d8fe0; }")));
        QVERIFY(!expected.contains(QLatin1String("var(")));
        QVERIFY(!expected.contains(QLatin1String("@constants")));
        QCOMPARE(registry.stylesheets(), (QStringList{login, styling::facility::custom_styles, global}));
        QCOMPARE(registry.targets(), QStringList{login_window});
        // Qt takes the result: the shared rules reach the dialog's buttons.
        auto* button = new QPushButton(&dialog);
        button->ensurePolished();
        QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(0xff, 0xff, 0xff));
    }

    void custom_rules_file_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("no file named") << QString() << QByteArray() << false << QStringList();
        QTest::newRow("missing file") << QStringLiteral("missing.css") << QByteArray() << false << QStringList();
        QTest::newRow("a folder") << QStringLiteral("folder") << QByteArray() << false << QStringList();
        QTest::newRow("a named pipe") << QStringLiteral("pipe") << QByteArray() << false << QStringList();
        QTest::newRow("empty file") << QStringLiteral("empty.css") << QByteArray("") << true << QStringList();
        QTest::newRow("larger than 1 MiB")
            << QStringLiteral("huge.css") << QByteArray(1024 * 1024 + 1, 'a') << false
            << QStringList{QStringLiteral("warning facility: Custom rules file \"%1\" is larger than 1048576 bytes: ignored")};
    }
    void custom_rules_file()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, loaded);
        QFETCH(QStringList, records);
        testsupport::temp_dir dir;
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.file(QStringLiteral("pipe"))).constData(), 0600), 0);
        if (name.endsWith(QLatin1String(".css")) && name != QLatin1String("missing.css"))
            QVERIFY(dir.write(name, bytes));
        const QString path = name.isEmpty() ? QString() : dir.file(name);
        for (QString& r : records)
            r = r.arg(path);

        const styling_records watch;
        styling::facility registry(with_custom_rules(path));
        QCOMPARE(registry.stylesheets().contains(styling::facility::custom_styles), loaded);
        QCOMPARE(watch.texts(), records);

        QWidget widget;
        registry.add(settings_window, &widget, {global});
        QCOMPARE(widget.styleSheet().contains(header(styling::facility::custom_styles)), loaded);
    }

    // Custom rules that would make a window's sheet expand beyond the
    // preprocessor's limit are left out of it; the window keeps its own sheets.
    void custom_rules_expanding_too_far_are_left_out_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<bool>("applied");
        const QByteArray label = "\nQLabel { color: #123456; }\n";
        QTest::newRow("constant referring to itself") << QByteArray("@constants { a: var(a) var(a); }") + label << true;
        QByteArray doubling = "@constants { c00: 0123456789abcdef;";
        for (int i = 1; i <= 40; ++i)
            doubling += QStringLiteral(" c%1: var(c%2) var(c%2);").arg(i, 2, 10, QLatin1Char('0')).arg(i - 1, 2, 10, QLatin1Char('0')).toUtf8();
        QTest::newRow("constants doubling one another") << doubling + " }" + label << false;
        QTest::newRow("used once") << doubling + " }\nQLabel { color: var(c40); }" << false;
    }
    void custom_rules_expanding_too_far_are_left_out()
    {
        QFETCH(QByteArray, rules);
        QFETCH(bool, applied);
        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("custom.css"), rules));
        const styling_records watch;
        styling::facility registry(with_custom_rules(dir.file(QStringLiteral("custom.css"))));

        QWidget widget;
        registry.add(settings_window, &widget, {global});
        QStringList sheets{header(global), utils::load_stylesheet(global, false)};
        if (applied)
            sheets << header(styling::facility::custom_styles) << QString::fromUtf8(rules);
        const QString expected = styling::parser().process(sheets.join(QLatin1Char('\n')));
        QVERIFY(expected.contains(QLatin1String("QPushButton")));
        QCOMPARE(widget.styleSheet(), expected);
        QCOMPARE(registry.style(settings_window, false), expected);

        QStringList warnings;
        if (!applied) {
            const QString left_out = QStringLiteral("warning compose: Custom rules \"%1\" left out of \"%2\": the sheet "
                                                    "would expand beyond %3 characters")
                                         .arg(styling::facility::custom_styles, settings_window)
                                         .arg(styling::parser::max_expanded_length);
            warnings << left_out << left_out;
        }
        QCOMPARE(watch.texts().filter(QRegularExpression(QStringLiteral("^warning "))), warnings);
    }

    void destroying_the_last_widget_logs_removal_then_empty_target_then_no_targets()
    {
        auto registry = plain_registry();
        auto* first = new QWidget;
        auto* second = new QWidget;
        registry->add(login_window, first, {global, login});
        registry->add(login_window, second, {global, login});

        styling_records watch;
        const QString first_address = address(first);
        delete first;
        QCOMPARE(watch.texts(),
                 QStringList{QStringLiteral("debug remove: Deleted object \"%1\" from target \"%2\"")
                                 .arg(first_address, login_window)});
        QCOMPARE(registry->analyze(login_window).size(), 1);

        watch = styling_records();
        const QString second_address = address(second);
        delete second;
        QCOMPARE(watch.texts(),
                 (QStringList{QStringLiteral("debug remove: Deleted object \"%1\" from target \"%2\"")
                                  .arg(second_address, login_window),
                              QStringLiteral("debug remove: Deleted empty target \"%1\"").arg(login_window),
                              QStringLiteral("info remove: No targets left")}));
        QVERIFY(registry->targets().isEmpty());
        // Loaded sheets stay.
        QCOMPARE(registry->stylesheets(), (QStringList{login, global}));
    }

    // A window that forgets itself in its destructor is forgotten once; the
    // destroyed signal that follows finds nothing.
    void removed_widget_is_not_found_again()
    {
        auto registry = plain_registry();
        auto* widget = new QWidget;
        registry->add(login_window, widget, {global});
        registry->remove(widget);
        QVERIFY(registry->targets().isEmpty());

        const styling_records watch;
        const QString shown = address(widget);
        delete widget;
        QObject stranger;
        registry->remove(&stranger);
        QCOMPARE(watch.texts(),
                 (QStringList{QStringLiteral("warning remove: Deleted object \"%1\" not found").arg(shown),
                              QStringLiteral("warning remove: Deleted object \"%1\" not found").arg(address(&stranger))}));
    }

    void same_widget_twice_under_one_identifier_is_refused()
    {
        auto registry = plain_registry();
        QWidget widget;
        registry->add(login_window, &widget, {global});
        widget.setStyleSheet(QStringLiteral("QWidget { color: #010203; }"));

        const styling_records watch;
        registry->add(login_window, &widget, {global, login});
        registry->add(login_window, &widget, {global});
        const QString warning = QStringLiteral("warning add: Identifier \"%1\" already added").arg(login_window);
        QCOMPARE(watch.texts(), (QStringList{warning, warning}));
        QCOMPARE(widget.styleSheet(), QStringLiteral("QWidget { color: #010203; }"));
        QCOMPARE(registry->analyze(login_window).size(), 1);
        // A refused registration loads nothing.
        QVERIFY(!registry->stylesheets().contains(login));
    }

    void widget_under_two_identifiers_is_forgotten_in_both()
    {
        auto registry = plain_registry();
        QWidget stays;
        auto* both = new QWidget;
        registry->add(login_window, &stays, {global});
        registry->add(login_window, both, {global});
        registry->add(settings_window, both, {global, login});

        const styling_records watch;
        const QString shown = address(both);
        delete both;
        QCOMPARE(watch.texts(),
                 (QStringList{QStringLiteral("debug remove: Deleted object \"%1\" from target \"%2\"").arg(shown, settings_window),
                              QStringLiteral("debug remove: Deleted empty target \"%1\"").arg(settings_window),
                              QStringLiteral("debug remove: Deleted object \"%1\" from target \"%2\"").arg(shown, login_window)}));
        QCOMPARE(registry->targets(), QStringList{login_window});
        QCOMPARE(registry->analyze(login_window).size(), 1);

        // Restyling the first target reaches only the living widget.
        registry->update_stylesheet(global, QStringLiteral("QWidget { color: #0a0b0c; }"));
        QVERIFY(stays.styleSheet().contains(QLatin1String("#0a0b0c")));
    }

    void later_widget_takes_the_targets_first_sheets()
    {
        auto registry = plain_registry();
        QWidget first;
        QWidget second;
        registry->add(login_window, &first, {global});
        registry->add(login_window, &second, {login});
        QCOMPARE(second.styleSheet(), first.styleSheet());
        QVERIFY(second.styleSheet().startsWith(header(global)));
        QVERIFY(!second.styleSheet().contains(header(login)));
        QCOMPARE(registry->stylesheets(), (QStringList{login, global}));
    }

    void replacing_sheets_at_run_time()
    {
        testsupport::temp_dir dir;
        QVERIFY(dir.write(QStringLiteral("custom.css"), "QLabel { color: #111111; }"));
        styling::facility registry(with_custom_rules(dir.file(QStringLiteral("custom.css"))));
        QWidget shared;
        QWidget own;
        registry.add(login_window, &shared, {global, login});
        // Without "global" the sign-in sheet's constants are unknown; plain text here.
        registry.update_stylesheet(login, QStringLiteral("QDialog { margin: 1px; }"));
        registry.add(settings_window, &own, {login});

        // A shared sheet restyles every target that names it, and only those.
        const QString own_before = own.styleSheet();
        const QString replaced = QStringLiteral("@constants { panel_bg: #202020; }\nQWidget { color: var(panel_bg); }");
        registry.update_stylesheet(global, replaced);
        QCOMPARE(registry.stylesheet(global), replaced);
        QVERIFY(shared.styleSheet().contains(QLatin1String("QWidget { color: #202020; }")));
        QCOMPARE(own.styleSheet(), own_before);

        // Raw text on a target stays until its sheets are composed again.
        registry.update_target(login_window, QStringLiteral("QWidget { color: var(text); }"));
        QCOMPARE(shared.styleSheet(), QStringLiteral("QWidget { color: var(text); }"));
        QCOMPARE(registry.style(login_window, true), QStringLiteral("QWidget { color: var(text); }"));
        registry.update_stylesheet(login, QStringLiteral("QDialog { margin: 2px; }"));
        QCOMPARE(shared.styleSheet(), registry.style(login_window, false));
        QVERIFY(shared.styleSheet().contains(QLatin1String("QDialog { margin: 2px; }")));
        QVERIFY(own.styleSheet().contains(QLatin1String("QDialog { margin: 2px; }")));

        // The custom rules change in store only; a restyle shows them.
        registry.update_stylesheet(styling::facility::custom_styles, QStringLiteral("QLabel { color: #333333; }"));
        QVERIFY(shared.styleSheet().contains(QLatin1String("#111111")));
        registry.restyle(login_window);
        QVERIFY(shared.styleSheet().contains(QLatin1String("#333333")));
        QVERIFY(own.styleSheet().contains(QLatin1String("#111111")));
    }

    void compose_without_registering()
    {
        auto registry = plain_registry();
        const QString css = QStringLiteral("@constants { c: #010101; }\nQLabel { color: var(button_blue); background: var(c); }");
        QTest::ignoreMessage(QtWarningMsg, "replace_variables Variable \"button_blue\"  not defined");
        QCOMPARE(registry->compose(css, false), QStringLiteral("QLabel { color: var(button_blue); background: #010101; }"));
        const QString with_global = registry->compose(css, true);
        QCOMPARE(with_global,
                 styling::parser().process(utils::load_stylesheet(global, false) + QLatin1Char('\n') + css));
        QVERIFY(with_global.endsWith(QLatin1String("QLabel { color: #0795df; background: #010101; }")));
        QVERIFY(!with_global.contains(QLatin1String("CSS file")));
        QCOMPARE(registry->stylesheets(), QStringList{global});
        QVERIFY(registry->targets().isEmpty());
    }

    void modality_of_dialogs()
    {
        auto registry = plain_registry();
        QDialog dialog;
        QWidget panel;
        QWidget other;
        registry->add(login_window, &dialog, {global});
        registry->add(login_window, &panel, {global});
        registry->add(settings_window, &other, {global});
        QVERIFY(registry->modal(login_window));
        QVERIFY(!registry->modal(settings_window));

        const styling_records watch;
        registry->set_modal(login_window, Qt::WindowModal);
        registry->set_modal(settings_window, Qt::WindowModal);
        QCOMPARE(dialog.windowModality(), Qt::WindowModal);
        QCOMPARE(panel.windowModality(), Qt::NonModal);
        QCOMPARE(other.windowModality(), Qt::NonModal);
        QCOMPARE(watch.texts(),
                 QStringList{QStringLiteral("info set_modal: Setting modality for \"%1\" to window modal").arg(login_window)});
    }

    void unknown_identifiers_are_reported_and_change_nothing()
    {
        auto registry = plain_registry();
        QWidget widget;
        registry->add(login_window, &widget, {global});
        const QString applied = widget.styleSheet();
        const QString none = QStringLiteral("Нет такого");

        const styling_records watch;
        registry->restyle(none);
        registry->restyle(none, &widget);
        QCOMPARE(registry->style(none, false), QString());
        registry->update_target(none, QStringLiteral("QWidget {}"));
        QVERIFY(!registry->modal(none));
        registry->set_modal(none, Qt::WindowModal);
        QCOMPARE(registry->stylesheet(none), QString());
        registry->update_stylesheet(none, QStringLiteral("QWidget {}"));
        QVERIFY(registry->analyze(none).isEmpty());

        const QString target = QStringLiteral("Target with identifier \"%1\" not found").arg(none);
        const QString sheet = QStringLiteral("Stylesheet with identifier \"%1\" not found").arg(none);
        QCOMPARE(watch.texts(), (QStringList{QStringLiteral("warning restyle: ") + target,
                                             QStringLiteral("warning restyle: ") + target,
                                             QStringLiteral("warning style: ") + target,
                                             QStringLiteral("warning update_target: ") + target,
                                             QStringLiteral("warning modal: ") + target,
                                             QStringLiteral("warning set_modal: ") + target,
                                             QStringLiteral("warning stylesheet: ") + sheet,
                                             QStringLiteral("warning update_stylesheet: ") + sheet}));
        QCOMPARE(widget.styleSheet(), applied);
        QCOMPARE(registry->stylesheets(), QStringList{global});
        QCOMPARE(registry->targets(), QStringList{login_window});
    }

    void window_icon_reaches_registered_windows()
    {
        auto registry = plain_registry();
        QWidget early;
        registry->add(login_window, &early, {global});

        const QIcon icon = filled_icon(Qt::red);
        registry->set_window_icon(icon);
        QCOMPARE(QApplication::windowIcon().cacheKey(), icon.cacheKey());
        QCOMPARE(early.windowIcon().cacheKey(), icon.cacheKey());

        QWidget late;
        late.setWindowIcon(filled_icon(Qt::blue));
        registry->add(settings_window, &late, {global});
        QCOMPARE(late.windowIcon().cacheKey(), icon.cacheKey());

        const QIcon next = filled_icon(Qt::green);
        registry->set_window_icon(next);
        QCOMPARE(early.windowIcon().cacheKey(), next.cacheKey());
        QCOMPARE(late.windowIcon().cacheKey(), next.cacheKey());
    }

    void analyze_widget_trees()
    {
        auto registry = plain_registry();
        QWidget root;
        root.setObjectName(QStringLiteral("root"));
        auto* layout = new QVBoxLayout(&root);
        layout->setObjectName(QStringLiteral("main_layout"));
        auto* title = new QLabel(&root);
        title->setObjectName(QStringLiteral("title"));
        layout->addWidget(title);
        auto* buttons = new QHBoxLayout;
        buttons->setObjectName(QStringLiteral("buttons"));
        buttons->addStretch();
        auto* ok = new QPushButton;
        ok->setObjectName(QStringLiteral("ok"));
        buttons->addWidget(ok);
        layout->addLayout(buttons);

        QMainWindow window;
        window.setObjectName(QStringLiteral("main"));
        auto* central = new QWidget;
        central->setObjectName(QStringLiteral("central"));
        auto* inner = new QLabel(central);
        inner->setObjectName(QStringLiteral("inner"));
        window.setCentralWidget(central);

        registry->add(login_window, &root, {global});
        registry->add(login_window, &window, {global});
        const auto records = registry->analyze(login_window);
        QCOMPARE(records.size(), 2);
        QCOMPARE(tree_text(records[0]), QStringLiteral("root:QWidget [main_layout:QVBoxLayout L [title:QLabel, "
                                                       "buttons:QHBoxLayout L [spacer:spacer S, ok:QPushButton]]]"));
        QCOMPARE(tree_text(records[1]), QStringLiteral("main:QMainWindow [central:QWidget [inner:QLabel]]"));
    }

    void process_wide_registry()
    {
        styling::facility* registry = styling::facility::instance();
        QCOMPARE(styling::facility::instance(), registry);
        QVERIFY(!registry->stylesheets().contains(styling::facility::custom_styles));
    }
};

VELUNAR_TEST(facility_test)
#include "test_facility.moc"
