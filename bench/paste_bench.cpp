// Large pastes into the two guarded text fields, on a virtual display of the bench's
// own: the longest gap between two 10 ms ticks of the GUI thread from the key to the
// field at rest, the resident memory before and after, and what the field ended with.
//
//   import [CHARS]  the users page's import field; another program (a child that owns
//                   the clipboard) offers CHARS characters, 220 000 000 by default,
//                   past the field's bound: refused with a box.
//   import-own [CHARS]  the same text from the bench's own clipboard (copied in this
//                   program).
//   style [CHARS]   the style editor; the bench's own clipboard holds a style sheet of
//                   CHARS characters, by default just under the editor's bound: taken,
//                   laid out and coloured (the time until its last line is coloured).
//
// build/bench/velunar_bench_paste [import [CHARS]] [import-own [CHARS]] [style [CHARS]]
// (all three by default)
#include "process_memory.h"
#include "tick_watch.h"
#include "virtual_display.h"

#include "../tests/app/startup/modal_answers.h"
#include "core/logs/journal.h"
#include "debug/VStyleEditor.h"
#include "debug/VStyleEditorHighlighter.h"
#include "settings/load_callbacks.h"
#include "settings/manager.h"
#include "settings/user_settings.h"
#include "settings_ui/pages/VSettingsPageUsers.h"
#include "styling/facility.h"
#include "styling/parser.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <cstdio>
#include <functional>

namespace {

// Runs the event loop until done() or the time is up; false when the time ran out.
bool settle(const std::function<bool()>& done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void spin(int ms)
{
    settle([] { return false; }, ms);
}

// Boxes answered with Ok, their texts counted.
widgets::dialog_runners counted_boxes(QStringList& shown)
{
    widgets::dialog_runners runners;
    runners.message = [&shown](QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                               QMessageBox::StandardButtons, QMessageBox::StandardButton) {
        shown << text.left(60);
        return QMessageBox::Ok;
    };
    return runners;
}

int run_import(qint64 characters, bool own)
{
    std::printf("import: %s offers %lld characters\n", own ? "the bench's own clipboard" : "another program",
                characters);
    std::fflush(stdout);
    QClipboard* clipboard = QGuiApplication::clipboard();
    QProcess owner;
    if (own) {
        clipboard->setText(QString(int(characters), QLatin1Char('a')));
    } else {
        owner.start(QStringLiteral(CLIPBOARD_OWNER_CHILD_PATH), {QString::number(characters)});
        if (!owner.waitForReadyRead(20000) || owner.readLine().trimmed() != "ready") {
            std::fprintf(stderr, "the clipboard owner did not start\n");
            return 1;
        }
        if (!settle([clipboard] { return !clipboard->ownsClipboard() && clipboard->mimeData()
                                          && clipboard->mimeData()->hasText(); },
                    20000)) {
            std::fprintf(stderr, "the clipboard offers no text\n");
            return 1;
        }
    }

    QTemporaryDir root;
    settings::manager::locations where;
    where.app_dir = root.filePath(QStringLiteral("app"));
    where.config_dir = root.filePath(QStringLiteral("config"));
    where.config_dirs = QStringList{where.config_dir};
    settings::manager manager(where);
    if (!manager.load(settings::load_callbacks()))
        return 1;
    const settings::account account(QStringLiteral("Srv"), QStringLiteral("a"), QStringLiteral("a-pass"));
    manager.add_account(account);
    manager.set_current_account(account);
    settings::pages::VSettingsPageUsers page(nullptr, &manager);
    page.load(settings::user_settings());
    page.show();
    spin(300);

    QStringList shown;
    const widgets::dialog_runners previous = widgets::dialog_runners::install(counted_boxes(shown));
    tick_watch ticks;
    double before_mb = 0;
    double paste_ms = 0;
    QString field_text = QStringLiteral("<none>");
    startup_test::modal_answers answers({QStringLiteral("reject")});
    answers.set_inspector([&](QWidget* window) {
        auto* field = window->findChild<QPlainTextEdit*>();
        if (!field || field_text != QLatin1String("<none>"))
            return;
        spin(200);
        before_mb = resident_mb();
        ticks.start();
        QElapsedTimer took;
        took.start();
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        settle([&] { return !shown.isEmpty() || !field->toPlainText().isEmpty(); }, 30000);
        paste_ms = took.nsecsElapsed() / 1e6;
        spin(300);
        field_text = field->toPlainText();
    });
    page.findChild<QPushButton*>(QStringLiteral("import_btn"))->click();
    spin(500);
    ticks.stop();
    const double after_mb = resident_mb();
    widgets::dialog_runners::install(previous);
    if (own) {
        clipboard->clear();
    } else {
        owner.terminate();
        owner.waitForFinished(5000);
    }

    std::printf("import: paste told in %.0f ms; longest GUI gap %.0f ms (GUI CPU %.0f ms); field %d characters; "
                "boxes %d%s\n",
                paste_ms, ticks.longest_ms(), ticks.longest_cpu_ms(), int(field_text.size()), int(shown.size()),
                shown.isEmpty() ? "" : qPrintable(QStringLiteral(" (\"%1…\")").arg(shown.first())));
    std::printf("import: resident %.0f MB before the paste, %.0f MB after (%+.0f MB)\n", before_mb, after_mb,
                after_mb - before_mb);
    std::fflush(stdout);
    return 0;
}

// The first position of the block that has no colours yet, -1 when all have them.
int first_uncoloured(const QTextDocument* document)
{
    for (QTextBlock block = document->lastBlock(); block.isValid(); block = block.previous()) {
        if (block.text().isEmpty())
            continue;
        return block.layout()->formats().isEmpty() ? block.position() : -1;
    }
    return -1;
}

int run_style(qint64 characters)
{
    const QString rule = QStringLiteral("QWidget#probe_%1 { border: 1px solid #4a4c4d; color: #fcb; }\n");
    QString sheet;
    sheet.reserve(int(characters) + 100);
    for (int i = 0; sheet.size() < characters; ++i)
        sheet += rule.arg(i);
    sheet.truncate(int(characters));
    std::printf("style: the bench's clipboard holds %d characters (%d lines); the editor's bound %d\n",
                int(sheet.size()), int(sheet.count(QLatin1Char('\n'))), styling::parser::max_expanded_length);
    std::fflush(stdout);
    QGuiApplication::clipboard()->setText(sheet);

    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        for (int with = 0; with < 3; ++with) {
            QPlainTextEdit bare;
            if (with == 1)
                new debug::VStyleEditorHighlighter(bare.document());
            if (with == 2)
                bare.setLineWrapMode(QPlainTextEdit::NoWrap);
            bare.resize(800, 600);
            bare.show();
            spin(200);
            QElapsedTimer t;
            t.start();
            bare.insertPlainText(sheet);
            const double insert = t.nsecsElapsed() / 1e6;
            bare.ensureCursorVisible();
            const double visible = t.nsecsElapsed() / 1e6;
            bare.viewport()->grab();
            std::printf("parts (%s): insert %.0f ms, cursor shown %.0f ms, painted %.0f ms\n",
                        with == 1 ? "highlighter" : with == 2 ? "no wrap" : "bare", insert, visible,
                        t.nsecsElapsed() / 1e6);
        }
    }
    QStringList shown;
    const widgets::dialog_runners previous = widgets::dialog_runners::install(counted_boxes(shown));
    styling::facility registry{settings::app_settings()};
    debug::VStyleEditor window(&registry);
    window.show();
    spin(300);
    auto* editor = window.findChild<QPlainTextEdit*>(QStringLiteral("editor"));
    const double before_mb = resident_mb();
    tick_watch ticks;
    ticks.start();
    QElapsedTimer took;
    took.start();
    timespec key_time{};
    clock_gettime(CLOCK_MONOTONIC, &key_time);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    const double paste_ms = took.nsecsElapsed() / 1e6;
    const bool coloured = settle([editor] { return first_uncoloured(editor->document()) < 0; }, 60000);
    const double coloured_ms = took.nsecsElapsed() / 1e6;
    spin(300);
    ticks.stop();
    const double after_mb = resident_mb();
    widgets::dialog_runners::install(previous);

    std::printf("style: key handled in %.0f ms; all coloured %s %.0f ms; longest GUI gap %.0f ms (GUI CPU %.0f ms); "
                "editor %d characters; boxes %d\n",
                paste_ms, coloured ? "after" : "NOT after", coloured_ms, ticks.longest_ms(), ticks.longest_cpu_ms(),
                int(editor->document()->characterCount() - 1), int(shown.size()));
    const double key_s = key_time.tv_sec + key_time.tv_nsec / 1e9;
    for (const tick_watch::stretch& gap : ticks.long_stretches())
        std::printf("style: a gap from %.0f to %.0f ms after the key (GUI CPU %.0f ms)\n", (gap.start_s - key_s) * 1e3,
                    (gap.end_s - key_s) * 1e3, gap.cpu_ms);
    std::printf("style: resident %.0f MB before the paste, %.0f MB after (%+.0f MB)\n", before_mb, after_mb,
                after_mb - before_mb);
    std::fflush(stdout);
    QGuiApplication::clipboard()->clear();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    virtual_display display;
    if (display.name.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(display.name));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    logs::journal::instance()->set_stdout_enabled(false);

    const QStringList args = app.arguments().mid(1);
    const auto count_after = [&args](int at, qint64 fallback) {
        bool ok = false;
        const qint64 value = at + 1 < args.size() ? args.at(at + 1).toLongLong(&ok) : 0;
        return ok ? value : fallback;
    };
    const int import_at = args.indexOf(QStringLiteral("import"));
    const int own_at = args.indexOf(QStringLiteral("import-own"));
    const int style_at = args.indexOf(QStringLiteral("style"));
    const bool all = import_at < 0 && own_at < 0 && style_at < 0;
    int result = 0;
    if (all || import_at >= 0)
        result |= run_import(count_after(import_at, 220000000), false);
    if (all || own_at >= 0)
        result |= run_import(count_after(own_at, 220000000), true);
    if (all || style_at >= 0)
        result |= run_style(count_after(style_at, styling::parser::max_expanded_length - 10000));
    return result;
}
