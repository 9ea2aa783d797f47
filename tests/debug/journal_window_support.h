// What the journal window's tests share: its widgets by name, journal files
// written for import, answered dialogs, and a loader fed to the end.
#pragma once

#include "core/logs/journal.h"
#include "core/logs/journal_container.h"
#include "debug/VJournalImport.h"
#include "debug/VJournalTextWidget.h"
#include "debug/VJournalWindow.h"
#include "debug/lazy_loader.h"
#include "debug/record_text.h"
#include "widgets/dialog_runners.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QTextBlock>
#include <QtTest/QtTest>
#include <QtWidgets/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

namespace journaltest {

inline logs::journal* journal()
{
    return logs::journal::instance();
}

inline debug::VJournalTextWidget* output(const QWidget& window)
{
    return window.findChild<debug::VJournalTextWidget*>(QStringLiteral("output"));
}

inline QAction* action(const QWidget& window, const char* name)
{
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

inline QString label_text(const QWidget& window, const char* name)
{
    return window.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

inline QStringList view_lines(const QWidget& window)
{
    QStringList lines;
    for (QTextBlock b = output(window)->document()->firstBlock(); b.isValid(); b = b.next()) {
        if (!b.text().isEmpty())
            lines << b.text();
    }
    return lines;
}

inline bool shows(const QWidget& window, const QString& text)
{
    for (QTextBlock b = output(window)->document()->firstBlock(); b.isValid(); b = b.next()) {
        if (b.text().contains(text))
            return true;
    }
    return false;
}

// Draws whatever the loader holds, without waiting for its ticks.
inline void settle(debug::VJournalWindow& window)
{
    while (window.records_loader().busy())
        window.records_loader().feed();
}

inline logs::record file_record(int i, const QString& prefix, logs::message_level level = logs::message_level::info)
{
    logs::record r;
    r.id = i + 1;
    r.level = level;
    r.category = logs::category::core;
    r.source = QStringLiteral("tester");
    r.lines = QStringList{QStringLiteral("%1 %2").arg(prefix).arg(i)};
    r.first_time = QDateTime(QDate(2024, 3, 5), QTime(10, 11, i % 60, 345));
    r.last_time = r.first_time;
    return r;
}

// A journal file of `count` one-line records "<prefix> <i>": packed for ".vlj"
// and ".gz", plain text otherwise.
inline QString write_journal_file(const QTemporaryDir& dir, const QString& name, int count,
                                  const QString& prefix = QStringLiteral("imported"),
                                  logs::message_level level = logs::message_level::info)
{
    // Two appends, not one of a concatenation: "text += a + b" reserves exactly the
    // new length each time, and where realloc cannot grow in place (AddressSanitizer)
    // that copies the whole text per record.
    QString text;
    for (int i = 0; i < count; ++i) {
        text += logs::record_to_text(file_record(i, prefix, level));
        text += QLatin1Char('\n');
    }
    QByteArray data = text.toUtf8();
    if (name.endsWith(QLatin1String(".vlj")) || name.endsWith(QLatin1String(".gz")))
        data = utils::gzip(data);
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    return path;
}

// Answers the file dialog with a path and records the message boxes.
struct answered_dialogs {
    QString path;
    QStringList titles;
    QStringList texts;
    // Whether each box (those the caller set up) showed its text as plain text.
    QList<bool> plain;
    widgets::dialog_runners former;

    answered_dialogs()
    {
        widgets::dialog_runners runners;
        runners.open_path = [this](QWidget*, const QString&, const QString&, const QString&) { return path; };
        runners.message = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons, QMessageBox::StandardButton) {
            titles << title;
            texts << text;
            return QMessageBox::Ok;
        };
        runners.box = [this](QMessageBox* box) {
            titles << box->windowTitle();
            texts << box->text();
            plain << (box->textFormat() == Qt::PlainText);
            return int(QMessageBox::Ok);
        };
        former = widgets::dialog_runners::install(runners);
    }
    ~answered_dialogs() { widgets::dialog_runners::install(former); }
};

// Imports the file and waits until the importer is done and its signals are in.
inline bool import_and_wait(debug::VJournalWindow& window, answered_dialogs& dialogs, const QString& path)
{
    dialogs.path = path;
    action(window, "act_import")->trigger();
    QDeadlineTimer limit(60000);
    while (window.journal_importer().isRunning() && !limit.hasExpired())
        QTest::qWait(5);
    if (window.journal_importer().isRunning())
        return false;
    QCoreApplication::sendPostedEvents(&window, QEvent::MetaCall);
    QCoreApplication::processEvents();
    while (window.chunks_waiting() && !limit.hasExpired())
        QTest::qWait(5);
    return !window.chunks_waiting();
}

} // namespace journaltest
