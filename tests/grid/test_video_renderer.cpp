#include "grid/VEventInfoOverlay.h"
#include "grid/VVideoRenderer.h"
#include "grid/player_messages.h"
#include "support/test_support.h"

#include <QtGui/QMovie>
#include <QtGui/QTextDocument>
#include <QtTest/QtTest>
#include <QtWidgets/QLabel>

namespace {

const QString icon_path = QStringLiteral(":/svg/loupe.svg");

QString shown_text(const QString& rich)
{
    QTextDocument document;
    document.setHtml(rich);
    return document.toPlainText();
}

} // namespace

class video_renderer_test : public QObject
{
    Q_OBJECT

private slots:
    void renderers_of_one_icon_and_colour_share_a_cache_entry()
    {
        const int before = VVideoRenderer::icon_cache().size();
        VVideoRenderer first(icon_path, QColor(0x12, 0x34, 0x56));
        VVideoRenderer second(icon_path, QColor(0x12, 0x34, 0x56));
        QCOMPARE(VVideoRenderer::icon_cache().size(), before + 1);
        QVERIFY(VVideoRenderer::icon_cache().contains(icon_path + QStringLiteral("#123456")));
        VVideoRenderer other(icon_path, QColor(0xff, 0, 0));
        QCOMPARE(VVideoRenderer::icon_cache().size(), before + 2);
        first.show_icon();
        QCOMPARE(first.frame().size(), QSize(VVideoRenderer::icon_size, VVideoRenderer::icon_size));
    }

    void the_spinner_is_one_shared_animation_followed_only_while_loading()
    {
        VVideoRenderer renderer(icon_path, Qt::white);
        QVERIFY(VVideoRenderer::spinner());
        QVERIFY2(VVideoRenderer::spinner()->isValid(), "the spinner's WebP resource does not load");
        VVideoRenderer second(icon_path, Qt::white);
        QCOMPARE(VVideoRenderer::spinner()->parent(), nullptr);

        renderer.start_loading(QString());
        renderer.start_loading(grid::buffering_text(42.7));
        QCOMPARE(renderer.caption(), QStringLiteral("Буферизация, 42%"));
        QCOMPARE(renderer.current_state(), VVideoRenderer::state::loading);
        QVERIFY(renderer.follows_spinner());
        renderer.grab(); // paints over the spinner with its caption
        // One connection was made: dropping it leaves the renderer off the spinner.
        renderer.stop_loading();
        QVERIFY(!renderer.follows_spinner());
        QVERIFY(renderer.is_loaded());
        renderer.reset_state();
        QCOMPARE(renderer.current_state(), VVideoRenderer::state::idle);
        renderer.start_loading(QStringLiteral("x"));
        renderer.show_unavailable();
        QVERIFY(!renderer.follows_spinner());
    }

    void unavailable_text_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("named") << "Вход" << "Вход\n\nКамера недоступна";
        QTest::newRow("no name") << "" << "Камера недоступна";
        QTest::newRow("markup in the name") << "<b>x</b>" << "<b>x</b>\n\nКамера недоступна";
    }

    void unavailable_text()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        VVideoRenderer renderer(icon_path, Qt::white);
        renderer.set_name(name);
        renderer.setTextFormat(Qt::RichText);
        renderer.show_unavailable();
        QCOMPARE(renderer.text(), text);
        QCOMPARE(renderer.textFormat(), Qt::PlainText);
        QCOMPARE(renderer.current_state(), VVideoRenderer::state::unavailable);
    }

    void event_overlay_hides_what_is_empty()
    {
        VEventInfoOverlay overlay;
        overlay.show();
        auto* top = overlay.findChild<QLabel*>(QStringLiteral("top"));
        auto* image = overlay.findChild<QLabel*>(QStringLiteral("image"));
        auto* bottom = overlay.findChild<QLabel*>(QStringLiteral("bottom"));
        QVERIFY(top && image && bottom);
        overlay.set_top_text(QStringLiteral("Тревога"));
        overlay.set_bottom_text(QStringLiteral("Движение"));
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::red);
        overlay.set_image(pixmap);
        QVERIFY(bottom->isVisible() && image->isVisible());
        overlay.set_bottom_text(QString());
        overlay.set_image(QPixmap());
        QVERIFY(!bottom->isVisible() && !image->isVisible());
        overlay.set_bottom_text(QStringLiteral("Движение"));
        overlay.clear();
        QVERIFY(top->isVisible() && !bottom->isVisible() && !image->isVisible());
        QVERIFY(top->text().isEmpty());
    }

    void reconnection_back_off()
    {
        const QList<int> expected = {1000,  2000,  3000,  5000,  5000,  5000,  30000, 30000, 30000, 30000, 60000,
                                     60000, 60000, 60000, 60000, 60000, 60000, 60000, 60000, 60000, 0};
        for (int attempt = 1; attempt <= expected.size(); ++attempt)
            QCOMPARE(grid::reconnect_delay_ms(attempt), expected.at(attempt - 1));
        QCOMPARE(grid::max_reconnect_attempts, 20);
    }

    void retry_messages_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lost connection") << "lost_connection"
                                         << "Ошибка получения данных от сервера\nНажмите, чтобы повторить попытку";
        QTest::newRow("empty") << "" << "Камера не отвечает\nНажмите, чтобы повторить попытку";
        QTest::newRow("server text") << "Нет подключения" << "Нет подключения\nНажмите, чтобы повторить попытку";
        QTest::newRow("markup is text") << "<b>x</b>" << "<b>x</b>\nНажмите, чтобы повторить попытку";
    }

    void retry_messages()
    {
        QFETCH(QString, error);
        QFETCH(QString, shown);
        QCOMPARE(shown_text(grid::retry_message(error)), shown);
    }

    void nearest_archive_offer()
    {
        const QDateTime time = grid::nearest_archive_time(QStringLiteral("2024-03-05 13:00:00"));
        QCOMPARE(time, QDateTime(QDate(2024, 3, 5), QTime(13, 0)));
        QVERIFY(grid::nearest_archive_message(time).contains(
            QStringLiteral("Нажмите, чтобы открыть ближайший архив в<br/>13:00:00 05.03.2024")));
        QVERIFY(grid::nearest_archive_message(time).startsWith(QStringLiteral("Архив не найден<br/>")));
        QVERIFY(grid::nearest_archive_time(QStringLiteral("2024-03-05 13:00:00 ")).isNull());
        QVERIFY(grid::nearest_archive_time(QStringLiteral("Камера не найдена")).isNull());
    }
};

VELUNAR_TEST(video_renderer_test)
#include "test_video_renderer.moc"
