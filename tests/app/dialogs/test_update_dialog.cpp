#include "../startup/modal_answers.h"
#include "app/VUpdateAppDialog.h"
#include "core/utils/app_version.h"
#include "core/utils/text_format.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "support/test_server.h"
#include "settings_ui/pages/VSettingsPageAbout.h"
#include "updater/updater.h"
#include "support/test_support.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimer>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTextBrowser>

#include <algorithm>
#include <cmath>

using startup_test::modal_answers;

namespace {

settings::manager* settings_manager()
{
    return settings::manager::instance();
}

// Builds past the installed one: `newer` and one between it and the installed build.
quint32 installed()
{
    return utils::app_build();
}

utils::updater::update_info offer(int build)
{
    utils::updater::update_info info;
    info.build = build;
    info.version = QStringLiteral("9.1.0");
    info.date = QDate(2026, 3, 1);
    info.download_url = QStringLiteral("http://127.0.0.1:9/velunar-setup.exe");
    utils::updater::update_info::changelog_entry entry;
    entry.build = build;
    entry.version = info.version;
    entry.date = info.date;
    entry.changes = QStringList{QStringLiteral("Быстрее <b>архив</b>"), QStringLiteral("Новый журнал")};
    utils::updater::update_info::changelog_entry undated;
    undated.build = build - 1;
    undated.version = QStringLiteral("9.0.9");
    info.changelog = {entry, undated};
    return info;
}

int skipped()
{
    return settings_manager()->user_settings().common.skip_updates_for_build;
}

void set_skipped(int build)
{
    settings::user_settings user = settings_manager()->user_settings();
    user.common.skip_updates_for_build = build;
    settings_manager()->set_user_settings(settings_manager()->current_account(), user);
}

// The update service's reply offering build with one change text.
QByteArray offer_reply(int build, const QString& change)
{
    const QJsonObject entry{{"build", build}, {"date", "2026-03-01"}, {"version", "9.1.0"},
                            {"changes", QJsonArray{change}}};
    const QJsonObject reply{{"build", build}, {"date", "2026-03-01"}, {"version", "9.1.0"},
                            {"download_url", "http://127.0.0.1:9/velunar-setup.exe"}, {"changelog", QJsonArray{entry}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// CPU time of the calling thread: what the window costs the GUI thread, whatever the
// machine's load.
qint64 thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// What a change list shows: its text, whether it holds a picture, and whether the
// run holding word is bold.
struct shown_list {
    QString text;
    bool picture = false;
    bool bold = false;
};

shown_list read_list(const QTextDocument* document, const QString& word)
{
    shown_list shown;
    shown.text = document->toPlainText();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat())
                shown.picture = true;
            if (!word.isEmpty() && fragment.text().contains(word) && fragment.charFormat().fontWeight() > QFont::Normal)
                shown.bold = true;
        }
    }
    return shown;
}

} // namespace

class update_dialog_test : public QObject
{
    Q_OBJECT

    const int newer = int(installed()) + 100;

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(settings_manager()->load({}));
        const settings::account owner(QStringLiteral("127.0.0.1:1"), QStringLiteral("op"), QStringLiteral("pw"));
        settings_manager()->add_account(owner);
        settings_manager()->set_current_account(owner);
    }

    void version_text_data()
    {
        QTest::addColumn<bool>("with_date");
        QTest::addColumn<bool>("html");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << false << false << true << QStringLiteral("Версия 9.1.0, сборка 5000");
        QTest::newRow("plain dated") << true << false << true << QStringLiteral("Версия 9.1.0, сборка 5000, 01.03.2026");
        QTest::newRow("invalid date") << true << false << false << QStringLiteral("Версия 9.1.0, сборка 5000");
        QTest::newRow("html dated")
            << true << true << true
            << QStringLiteral("Версия <span class='hl'>9.1.0</span> (сборка <span class='hl'>5000</span>)"
                              " (<span class='hl'>01.03.2026</span>)");
    }

    void version_text()
    {
        QFETCH(bool, with_date);
        QFETCH(bool, html);
        QFETCH(bool, dated);
        QFETCH(QString, expected);
        utils::updater::version_info_base v;
        v.build = 5000;
        v.version = QStringLiteral("9.1.0");
        if (dated)
            v.date = QDate(2026, 3, 1);
        QCOMPARE(VUpdateAppDialog::versionText(v, with_date, html), expected);
    }

    void change_list_page()
    {
        VUpdateAppDialog dialog(offer(5000));
        const QString html = dialog.changelogHtml();
        QVERIFY(html.startsWith(QStringLiteral("\n            <html>\n            <head>\n")));
        QVERIFY(html.contains(QStringLiteral("<li>Быстрее <b>архив</b></li>\n<li>Новый журнал</li>")));
        QVERIFY(html.contains(QStringLiteral("<div class='version'>Версия <span class='hl'>9.0.9</span> "
                                             "(сборка <span class='hl'>4999</span>)</div><div><ul></ul></div>")));
        QVERIFY(html.endsWith(QStringLiteral("</html>\n            ")));
    }

    // The change list reads on its field: its brightest and darkest shown colours (the
    // text and the field) stand apart by the contrast ratio readable text needs (4.5).
    // It drew near-white text on a light grey field, about 1.2.
    void change_list_readable()
    {
        VUpdateAppDialog dialog(offer(5000));
        auto* browser = dialog.findChild<QTextBrowser*>(QStringLiteral("changelog"));
        QVERIFY(browser);
        // The list is filled as the offer runs.
        QImage shot;
        QTimer::singleShot(0, &dialog, [&] {
            shot = browser->viewport()->grab().toImage();
            dialog.done(VUpdateAppDialog::later);
        });
        dialog.exec();
        QVERIFY(!shot.isNull());
        const auto luminance = [](QRgb pixel) {
            const auto linear = [](int channel) {
                const double c = channel / 255.0;
                return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
        };
        // The field's colour: a corner of the viewport, clear of the text.
        const QRgb field = shot.pixel(shot.width() - 3, shot.height() - 3);
        const double field_light = luminance(field);
        double best = 1.0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const double light = luminance(shot.pixel(x, y));
                const double ratio = (std::max(light, field_light) + 0.05) / (std::min(light, field_light) + 0.05);
                best = std::max(best, ratio);
            }
        }
        const QString figures = QStringLiteral("field %1, best contrast %2").arg(QColor(field).name()).arg(best, 0, 'f', 2);
        qInfo().noquote() << figures;
        QVERIFY2(best >= 4.5, qPrintable(figures));
    }

    // When an offer shows nothing at all.
    void offers_nothing_data()
    {
        QTest::addColumn<int>("build");
        QTest::addColumn<bool>("forced");
        QTest::newRow("no build") << 0 << true;
        QTest::newRow("installed build") << int(installed()) << true;
        QTest::newRow("skipped build, automatic") << int(installed()) + 100 << false;
        QTest::newRow("older than the skipped one, automatic") << int(installed()) + 50 << false;
    }

    void offers_nothing()
    {
        QFETCH(int, build);
        QFETCH(bool, forced);
        set_skipped(newer);
        modal_answers answers({});
        QVERIFY(!VUpdateAppDialog::offerUpdate(offer(build), forced, nullptr));
        QCoreApplication::processEvents();
        QVERIFY(answers.seen.isEmpty());
    }

    void forced_offer_shows_and_skip_keeps_the_newer_build()
    {
        set_skipped(newer);
        modal_answers answers({QStringLiteral("reject")}); // "Пропустить версию"
        QString current_text;
        answers.set_inspector([&](QWidget* window) {
            if (auto* label = window->findChild<QLabel*>(QStringLiteral("updated")))
                current_text = label->text();
        });
        QVERIFY(!VUpdateAppDialog::offerUpdate(offer(newer - 50), true, nullptr));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().class_name, QStringLiteral("VUpdateAppDialog"));
        QCOMPARE(answers.seen.first().title, QStringLiteral("Обновление приложения"));
        QCOMPARE(current_text, QStringLiteral("9.1.0, сборка %1").arg(newer - 50));
        QCOMPARE(skipped(), newer);
    }

    void skip_stores_a_newer_build()
    {
        set_skipped(0);
        modal_answers answers({QStringLiteral("reject")});
        QVERIFY(!VUpdateAppDialog::offerUpdate(offer(newer), false, nullptr));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(skipped(), newer);
    }

    void escape_and_close_are_later_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("escape") << true;
        QTest::newRow("close button") << false;
    }

    void escape_and_close_are_later()
    {
        QFETCH(bool, escape);
        set_skipped(0);
        modal_answers answers({QStringLiteral("close")});
        answers.set_inspector([&](QWidget* window) {
            if (escape)
                QTest::keyClick(window, Qt::Key_Escape);
        });
        QVERIFY(!VUpdateAppDialog::offerUpdate(offer(newer), false, nullptr));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(skipped(), 0);
    }

    void download_fetches_the_installer()
    {
        set_skipped(0);
        modal_answers answers({QStringLiteral("accept"), QStringLiteral("ok")});
        QVERIFY(VUpdateAppDialog::offerUpdate(offer(newer), false, nullptr));
        QCOMPARE(answers.seen.size(), 2);
        QCOMPARE(answers.seen.last().text, QStringLiteral("Не забудьте закрыть приложение перед установкой обновления."));
        QCOMPARE(answers.seen.last().title, QStringLiteral("Проверка обновлений"));
        QCOMPARE(skipped(), 0);
    }

    // Change texts as the update service sends them, through the check and the offer:
    // simple inline markup stays markup, anything else is shown as written, and no
    // text holds the window back.
    void change_texts_from_the_service_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("shown");     // the list's text holds this
        QTest::addColumn<QString>("bold_word"); // the run holding it is bold
        QTest::addColumn<bool>("link");

        const QString tables = QStringLiteral("<table><tr><td>").repeated(5000) + QStringLiteral("x");
        QTest::newRow("5 000 nested tables and a picture")
            << tables + QStringLiteral("<img src=\"http://127.0.0.1:9/big.png\" width=\"30000\" height=\"30000\">")
            << QStringLiteral("<table><tr><td><table><tr><td>") << QString() << false;
        QTest::newRow("bold") << QStringLiteral("Быстрее <b>архив</b>") << QStringLiteral("Быстрее архив")
                              << QStringLiteral("архив") << false;
        QTest::newRow("bold left open, stray closing tag")
            << QStringLiteral("<B>Архив</i> быстрее") << QStringLiteral("Архив</i> быстрее") << QStringLiteral("Архив")
            << false;
        QTest::newRow("link and line break")
            << QStringLiteral("Подробнее:<br/><a href=\"https://velunar.example/notes\">заметки</a>")
            << QStringLiteral("Подробнее:\nзаметки") << QString() << true;
        QTest::newRow("script link") << QStringLiteral("<a href=\"javascript:alert(1)\">x</a>")
                                     << QStringLiteral("<a href=\"javascript:alert(1)\">x</a>") << QString() << false;
        QTest::newRow("entities") << QStringLiteral("A &amp; B &lt;b&gt; & C") << QStringLiteral("A & B <b> & C")
                                  << QString() << false;
    }

    void change_texts_from_the_service()
    {
        QFETCH(QString, change);
        QFETCH(QString, shown);
        QFETCH(QString, bold_word);
        QFETCH(bool, link);
        testsupport::test_server server;
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        QVERIFY(server.add_rule(testsupport::rule(QStringLiteral("/update")).body(offer_reply(newer, change))));
        settings::app_settings app;
        app.updates.url = server.base_url().toString() + QStringLiteral("/update");
        app.updates.enabled = false;
        utils::updater checker(app);
        QSignalSpy available(&checker, &utils::updater::available);
        checker.check(utils::updater::check_type::automatic, false);
        QTRY_COMPARE_WITH_TIMEOUT(available.count(), 1, testsupport::event_deadline_ms);
        QCOMPARE(checker.last_info().changelog.first().changes, QStringList{change});

        set_skipped(0);
        modal_answers answers({QStringLiteral("escape")});
        QElapsedTimer clock;
        qint64 shown_after_ms = -1;
        QString list_text;
        bool list_picture = true;
        bool list_bold = false;
        answers.set_inspector([&](QWidget* window) {
            shown_after_ms = clock.elapsed();
            if (auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("changelog"))) {
                const shown_list list = read_list(browser->document(), bold_word);
                list_text = list.text;
                list_picture = list.picture;
                list_bold = list.bold;
            }
        });
        clock.start();
        QVERIFY(!VUpdateAppDialog::offerUpdate(checker.last_info(), false, nullptr));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().class_name, QStringLiteral("VUpdateAppDialog"));
        // The window is up within a second (a few milliseconds here), as the issue asks.
        QVERIFY2(shown_after_ms >= 0 && shown_after_ms < 1000, qPrintable(QString::number(shown_after_ms)));
        QVERIFY2(list_text.contains(shown), qPrintable(list_text.left(300)));
        QVERIFY(!list_picture);
        QCOMPARE(list_bold, !bold_word.isEmpty());
        QCOMPARE(VUpdateAppDialog(checker.last_info()).changelogHtml().contains(QStringLiteral("<a href=")), link);
    }

    // A list of any length shows at most max_shown_lines headings and changes, each
    // change at most max_shown_text characters: the window's layout stays bounded.
    void a_long_list_is_cut()
    {
        utils::updater::update_info info = offer(newer);
        QStringList many;
        for (int i = 0; i < 20000; ++i)
            many << QStringLiteral("<b>Изменение %1</b>").arg(i);
        many.first() = QStringLiteral("а").repeated(100000);
        info.changelog.first().changes = many;
        const QString html = VUpdateAppDialog(info).changelogHtml();
        QCOMPARE(html.count(QStringLiteral("<li>")), VUpdateAppDialog::max_shown_lines);
        const int last = VUpdateAppDialog::max_shown_lines - 2; // the heading takes a line
        QVERIFY(html.contains(QStringLiteral("<li><b>Изменение %1</b></li>\n<li>…</li>").arg(last)));
        QVERIFY(!html.contains(QStringLiteral("Изменение %1<").arg(last + 1)));
        QVERIFY(html.contains(QStringLiteral("<li>…</li>")));
        QVERIFY(html.contains(QStringLiteral("<li>%1…</li>").arg(QStringLiteral("а").repeated(utils::max_shown_text - 1))));
        // The second entry's heading is past the bound.
        QVERIFY(!html.contains(QStringLiteral("9.0.9")));
        QVERIFY(html.contains(QStringLiteral("<div>…</div>")));
    }

    // The offered version is the service's text: shown as written.
    void offered_version_shown_as_written()
    {
        utils::updater::update_info info = offer(newer);
        info.version = QStringLiteral("<table><tr><td>9.1</td></tr></table>");
        info.changelog.first().version = info.version;
        set_skipped(0);
        modal_answers answers({QStringLiteral("escape")});
        QString updated;
        Qt::TextFormat format = Qt::AutoText;
        QString list;
        answers.set_inspector([&](QWidget* window) {
            if (auto* label = window->findChild<QLabel*>(QStringLiteral("updated"))) {
                updated = label->text();
                format = label->textFormat();
            }
            if (auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("changelog")))
                list = browser->document()->toPlainText();
        });
        QVERIFY(!VUpdateAppDialog::offerUpdate(info, false, nullptr));
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(updated, QStringLiteral("%1, сборка %2").arg(info.version).arg(newer));
        QVERIFY2(list.contains(QStringLiteral("Версия <table><tr><td>9.1</td></tr></table> (сборка")), qPrintable(list));
    }

    // A kept link clicked in the change list opens in the desktop's browser, and the
    // list stays (it was followed inside the list, which then showed nothing).
    void a_kept_link_opens_in_the_browser()
    {
        utils::updater::update_info info = offer(newer);
        info.changelog.first().changes = QStringList{QStringLiteral("Подробнее: <a href=\"http://127.0.0.1:9/notes\">заметки</a>")};
        QList<QUrl> opened;
        VUpdateAppDialog::set_link_opener([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        set_skipped(0);
        modal_answers answers({QStringLiteral("escape")});
        QString before;
        QString after;
        answers.set_inspector([&](QWidget* window) {
            auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("changelog"));
            if (!browser)
                return;
            before = browser->document()->toPlainText();
            const QTextCursor found = browser->document()->find(QStringLiteral("заметки"));
            QVERIFY(!found.isNull());
            QTextCursor inside(browser->document());
            inside.setPosition(found.selectionStart() + 2);
            const QPoint at = browser->cursorRect(inside).center();
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            QCoreApplication::processEvents();
            after = browser->document()->toPlainText();
        });
        QVERIFY(!VUpdateAppDialog::offerUpdate(info, false, nullptr));
        VUpdateAppDialog::set_link_opener(nullptr);
        QVERIFY2(before.contains(QStringLiteral("Подробнее: заметки")), qPrintable(before));
        QCOMPARE(after, before);
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/notes"))});
    }

    // A download address that is not http(s): the user is told the download could not
    // start and why (the reminder to close the program came as after a start).
    void a_refused_download_is_told_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("script") << QStringLiteral("javascript:alert(1)");
    }

    void a_refused_download_is_told()
    {
        QFETCH(QString, address);
        utils::updater::update_info info = offer(newer);
        info.download_url = address;
        set_skipped(0);
        modal_answers answers({QStringLiteral("accept"), QStringLiteral("ok")});
        QVERIFY(!VUpdateAppDialog::offerUpdate(info, false, nullptr));
        QCOMPARE(answers.seen.size(), 2);
        QCOMPARE(answers.seen.last().title, QStringLiteral("Проверка обновлений"));
        QCOMPARE(answers.seen.last().icon, int(QMessageBox::Warning));
        QVERIFY2(answers.seen.last().text.startsWith(QStringLiteral("Не удалось начать загрузку обновления")),
                 qPrintable(answers.seen.last().text));
        QVERIFY(answers.seen.last().text.contains(QStringLiteral("не адрес HTTP или HTTPS")));
    }

    // 500 changes of 250 line breaks each (502 KB, within the bound on characters):
    // the lines are bounded after the markup too, and the window opens within 200 ms
    // of the GUI thread's time (1.2–1.4 s before).
    void many_line_breaks_open_at_once()
    {
        utils::updater::update_info info = offer(newer);
        QStringList changes;
        for (int i = 0; i < 500; ++i)
            changes << QStringLiteral("Изменение %1").arg(i) + QStringLiteral("<br>").repeated(250);
        info.changelog.first().changes = changes;
        set_skipped(0);
        modal_answers answers({QStringLiteral("escape")});
        qint64 shown_cpu_ms = -1;
        int blocks = 0;
        const qint64 start = thread_cpu_ms();
        answers.set_inspector([&](QWidget* window) {
            shown_cpu_ms = thread_cpu_ms() - start;
            if (auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("changelog")))
                blocks = browser->document()->blockCount();
        });
        QVERIFY(!VUpdateAppDialog::offerUpdate(info, false, nullptr));
        QVERIFY2(shown_cpu_ms >= 0 && shown_cpu_ms < 200, qPrintable(QString::number(shown_cpu_ms)));
        QVERIFY2(blocks <= 2 * VUpdateAppDialog::max_shown_lines, qPrintable(QString::number(blocks)));
    }

    // A version of 500 000 characters is cut and wrapped: the offer's window and the
    // About page fit the screen (the offer was 9 191 px wide).
    void a_long_version_fits_the_screen()
    {
        utils::updater::update_info info = offer(newer);
        info.version = QStringLiteral("9.1.").append(QString(500000, QLatin1Char('7')));
        info.changelog.first().version = info.version;
        set_skipped(0);
        modal_answers answers({QStringLiteral("escape")});
        int width = 0;
        answers.set_inspector([&](QWidget* window) { width = window->frameGeometry().width(); });
        QVERIFY(!VUpdateAppDialog::offerUpdate(info, false, nullptr));
        const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
        QVERIFY2(width > 0 && width <= screen, qPrintable(QStringLiteral("%1 > %2").arg(width).arg(screen)));

        // The About page's status line names the version cut as well.
        const QString status = settings::pages::VSettingsPageAbout::status_text(info, QDateTime());
        QVERIFY2(status.size() < 200, qPrintable(QString::number(status.size())));
        QVERIFY(status.contains(QStringLiteral("…")));
    }

    // A check's error description may carry a server's words: shown as written.
    void check_error_shown_as_written()
    {
        modal_answers answers({QStringLiteral("ok")});
        Qt::TextFormat format = Qt::AutoText;
        answers.set_inspector([&](QWidget* window) {
            if (auto* message = qobject_cast<QMessageBox*>(window))
                format = message->textFormat();
        });
        VUpdateAppDialog::showCheckError(nullptr, utils::updater::error_type::server, QStringLiteral("<b>502</b>"));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(answers.seen.first().text.contains(QStringLiteral("\"<b>502</b>\"")));
    }

    void check_messages_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("data") << int(utils::updater::error_type::data)
                              << QStringLiteral("Ошибка данных при проверке обновлений приложения.\n"
                                                "Свяжитесь с технической поддержкой.");
        QTest::newRow("network") << int(utils::updater::error_type::network)
                                 << QStringLiteral("Ошибка сети при проверке обновлений приложения: \"нет связи\".\n"
                                                   "Проверьте подключение к интернету.");
        QTest::newRow("server") << int(utils::updater::error_type::server)
                                << QStringLiteral("Ошибка сервера при проверке обновлений приложения: \"нет связи\".\n"
                                                  "Свяжитесь с технической поддержкой.");
    }

    void check_messages()
    {
        QFETCH(int, error);
        QFETCH(QString, expected);
        modal_answers answers({QStringLiteral("ok")});
        VUpdateAppDialog::showCheckError(nullptr, utils::updater::error_type(error), QStringLiteral("нет связи"));
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().text, expected);
        QCOMPARE(answers.seen.first().title, QStringLiteral("Проверка обновлений"));
    }

    void up_to_date_message()
    {
        modal_answers answers({QStringLiteral("ok")});
        VUpdateAppDialog::showUpToDate(nullptr);
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.first().text, QStringLiteral("У вас установлена последняя версия."));
    }
};

VELUNAR_TEST(update_dialog_test)
#include "test_update_dialog.moc"
