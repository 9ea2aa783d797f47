// Texts of servers and peers (camera, server, event and caller texts) where the
// program shows them: as written, never taken as HTML, whatever they hold.
#include "../startup/modal_answers.h"
#include "core/utils/markup.h"
#include "core/utils/widgets.h"
#include "db/events/event.h"
#include "events/VMessages.h"
#include "events/VPopupElement.h"
#include "grid/VEventInfoOverlay.h"
#include "grid/VPlayerButtons.h"
#include "sidenav/VCameraPreview.h"
#include "widgets/VElidedButton.h"
#include "widgets/VElidedLabel.h"
#include "widgets/VTitleBar.h"
#include "widgets/dialog_runners.h"
#include "support/test_support.h"

#include <QtGui/QTextDocument>
#include <QtGui/QTextFrame>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

using startup_test::modal_answers;

namespace {

// What a user reads of a text Qt shows with this format.
QString read_as(const QString& text, Qt::TextFormat format)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QString read_label(const QLabel* label)
{
    if (!label)
        return QStringLiteral("<no label>");
    if (auto* elided = qobject_cast<const VElidedLabel*>(label))
        return read_as(elided->fullText(), label->textFormat());
    return read_as(label->text(), label->textFormat());
}

// A tooltip is taken as HTML when it looks like it.
QString read_tooltip(const QString& tip)
{
    return read_as(tip, Qt::AutoText);
}

db::events::event_ptr event_with(const QString& subject)
{
    auto event = std::make_shared<db::events::event>();
    event->id = 1;
    event->camera = common::camera::ident(QStringLiteral("{no such server}"), 3);
    event->subject_id = 100;
    event->subject_name = subject;
    event->time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    return event;
}

} // namespace

class server_texts_test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::isolate_user_folders();
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // Each place shows the text as it came; before, each took it as HTML (the
    // bold name lost its tags, the table its text), and deep nesting froze the window.
    void shown_as_written_data()
    {
        QTest::addColumn<QString>("place");
        for (const char* place : {"event popup: subject", "event popup: subject tooltip", "event overlay: header",
                                  "event overlay: description", "cell: camera name tooltip",
                                  "navigation preview: camera name", "window title", "system message",
                                  "combo box of names: tooltip", "message box: unknown caller",
                                  "change list: tags other than inline ones"})
            QTest::newRow(place) << QString::fromLatin1(place);
    }

    void shown_as_written()
    {
        QFETCH(QString, place);
        const QString text = QStringLiteral("<b>Вход</b><table><tr><td>1</td></tr></table><img src=\"x.png\">");
        QString shown;
        if (place.startsWith(QLatin1String("event popup"))) {
            VPopupElement popup;
            popup.set_event(event_with(text), 5);
            auto* subject = popup.findChild<VElidedLabel*>(QStringLiteral("subject"));
            QVERIFY(subject);
            shown = place.endsWith(QLatin1String("tooltip")) ? read_tooltip(subject->toolTip()) : read_label(subject);
        } else if (place.startsWith(QLatin1String("event overlay"))) {
            VEventInfoOverlay overlay;
            const bool header = place.endsWith(QLatin1String("header"));
            header ? overlay.set_top_text(text) : overlay.set_bottom_text(text);
            shown = read_label(overlay.findChild<QLabel*>(header ? QStringLiteral("top") : QStringLiteral("bottom")));
        } else if (place == QLatin1String("cell: camera name tooltip")) {
            VPlayerButtons buttons;
            buttons.set_name(text);
            shown = read_tooltip(buttons.name_button()->toolTip());
        } else if (place == QLatin1String("navigation preview: camera name")) {
            VCameraPreview preview;
            preview.setTitle(text);
            shown = read_label(preview.findChild<QLabel*>(QStringLiteral("title")));
        } else if (place == QLatin1String("window title")) {
            QWidget window;
            VTitleBar bar(&window, &window);
            bar.setTitle(text);
            shown = read_label(bar.titleLabel());
        } else if (place == QLatin1String("system message")) {
            VMessages messages;
            messages.add_message(true, QStringLiteral("Сервер «%1» не принимает сеанс работы.").arg(text));
            shown = read_label(messages.findChild<QLabel*>(QStringLiteral("message_l")));
        } else if (place == QLatin1String("combo box of names: tooltip")) {
            QComboBox box;
            utils::elide_combo_entries(&box);
            box.addItem(text);
            shown = read_tooltip(box.toolTip());
        } else if (place == QLatin1String("message box: unknown caller")) {
            modal_answers answers({QStringLiteral("ok")});
            Qt::TextFormat format = Qt::RichText;
            answers.set_inspector([&](QWidget* window) {
                if (auto* box = qobject_cast<QMessageBox*>(window)) {
                    format = box->textFormat();
                    shown = read_as(box->text(), format);
                }
            });
            widgets::dialog_runners::run_message(
                nullptr, QMessageBox::Warning, QStringLiteral("Ошибка"),
                QStringLiteral("Входящий звонок от %1. Не удалось найти камеру абонента.").arg(text));
            QCOMPARE(answers.seen.size(), 1);
            QCOMPARE(format, Qt::PlainText);
        } else if (place == QLatin1String("change list: tags other than inline ones")) {
            shown = read_as(utils::inline_markup(text), Qt::RichText);
            // The inline bold stays markup; the rest is shown as written.
            QCOMPARE(shown, QStringLiteral("Вход<table><tr><td>1</td></tr></table><img src=\"x.png\">"));
            return;
        }
        QVERIFY2(shown.contains(text), qPrintable(shown));
    }

    // The kept inline markup: what stays a tag and what is shown as written.
    void inline_markup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain") << QStringLiteral("Быстрее архив") << QStringLiteral("Быстрее архив");
        QTest::newRow("inline tags, any case")
            << QStringLiteral("<B>a</B> <i>b</i> <u>c</u><br><BR/><br />")
            << QStringLiteral("<b>a</b> <i>b</i> <u>c</u><br><br><br>");
        QTest::newRow("links") << QStringLiteral("<a href='https://x.example/?a=1&amp;b=\"2\"'>x</a> <A HREF=\"http://y\">y</a>")
                               << QStringLiteral("<a href=\"https://x.example/?a=1&amp;b=&quot;2&quot;\">x</a> "
                                                 "<a href=\"http://y\">y</a>");
        QTest::newRow("other links")
            << QStringLiteral("<a href=\"javascript:alert(1)\">x</a><a href=\"file:///etc/passwd\">y</a><a name=\"z\">z</a>")
            << QStringLiteral("&lt;a href=\"javascript:alert(1)\"&gt;x&lt;/a&gt;&lt;a href=\"file:///etc/passwd\"&gt;y&lt;/a&gt;"
                              "&lt;a name=\"z\"&gt;z&lt;/a&gt;");
        QTest::newRow("left open") << QStringLiteral("<b><i>x") << QStringLiteral("<b><i>x</i></b>");
        QTest::newRow("stray and crossed closings")
            << QStringLiteral("</b><b><i>x</b></i>") << QStringLiteral("&lt;/b&gt;<b><i>x&lt;/b&gt;</i></b>");
        QTest::newRow("nested same kind") << QStringLiteral("<b><b>x</b></b>")
                                          << QStringLiteral("<b>&lt;b&gt;x</b>&lt;/b&gt;");
        QTest::newRow("tags with attributes") << QStringLiteral("<b style=\"x\">x</b>")
                                              << QStringLiteral("&lt;b style=\"x\"&gt;x&lt;/b&gt;");
        QTest::newRow("entities") << QStringLiteral("&amp; &#171; &#xAB; & &x &#; &lt;")
                                  << QStringLiteral("&amp; &#171; &#xAB; &amp; &amp;x &amp;#; &lt;");
        QTest::newRow("unclosed angle") << QStringLiteral("a < b > c <b") << QStringLiteral("a &lt; b &gt; c &lt;b");
    }

    void inline_markup()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(utils::inline_markup(text), kept);
        QCOMPARE(utils::inline_markup(kept), kept);
    }

    // Deep nesting of any tag comes out flat: the kept tags open once each, the rest
    // is text, so the list lays out a long line rather than 20 000 nested tables.
    void deep_nesting_comes_out_flat()
    {
        const QString text = QStringLiteral("<b><i><u><a href=\"http://x\"><table><tr><td><ul><li>").repeated(5000);
        const QString kept = utils::inline_markup(text);
        QCOMPARE(kept.count(QStringLiteral("<b>")), 1);
        QCOMPARE(kept.count(QStringLiteral("<a href")), 1);
        QVERIFY(!kept.contains(QStringLiteral("<table")));
        QTextDocument document;
        document.setHtml(kept);
        QVERIFY(document.toPlainText().startsWith(QStringLiteral("<table><tr><td><ul><li><b><i><u>")));
        QCOMPARE(document.rootFrame()->childFrames().size(), 0);
    }
};

VELUNAR_TEST(server_texts_test)
#include "test_server_texts.moc"
