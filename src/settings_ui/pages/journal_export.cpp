#include "settings_ui/pages/journal_export.h"

#include "core/logs/journal.h"
#include "core/logs/journal_container.h"
#include "core/logs/record.h"
#include "debug/record_text.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

namespace settings::pages {

const QString journal_file_suffix = QStringLiteral(".vlj");

QString journal_export_path(const QString& chosen)
{
    // A file that exists was chosen to be replaced, under its own name.
    const QFileInfo info(chosen);
    if (chosen.isEmpty() || !info.suffix().isEmpty() || info.exists())
        return chosen;
    return chosen + journal_file_suffix;
}

bool journal_export_path_taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

namespace {

// Every byte handed over and flushed: a full disk shows only when the buffered bytes
// reach the file.
bool write_all(QFileDevice& file, const QByteArray& bytes)
{
    return !bytes.isEmpty() && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

logs::record journal_export_end_record(int exported)
{
    logs::record end; // both times are now
    end.level = logs::message_level::debug;
    end.category = logs::category::core;
    end.source = QStringLiteral("Log dumping");
    end.function = QString();
    end.id = 0;
    end.repeats = 0;
    end.lines = QStringList{QStringLiteral("-- Конец экспорта журнала --"),
                            QStringLiteral("Экспортировано %1 записей").arg(exported)};
    return end;
}

QByteArray journal_export_text(const QList<logs::record>& records)
{
    QString text;
    for (const logs::record& r : records) {
        text += logs::record_to_text(r);
        text += QLatin1Char('\n');
    }
    text += logs::record_to_text(journal_export_end_record(records.size()));
    text += QLatin1Char('\n');
    return text.toUtf8();
}

journal_export_result export_journal(logs::journal* journal, const QString& path)
{
    journal_export_result result;
    const QList<logs::record> records = journal->last_records(max_exported_records);
    result.exported = records.size();
    const QByteArray packed = utils::gzip(journal_export_text(records));

    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        // A device or a pipe: there is no old file to keep, and no temporary file may
        // take its place.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            result.status = journal_export_status::open_failed;
            return result;
        }
        bool written = write_all(file, packed);
        file.close();
        if (!written || file.error() != QFileDevice::NoError)
            result.status = journal_export_status::write_failed;
        return result;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.status = journal_export_status::open_failed;
        return result;
    }
    if (!write_all(file, packed)) {
        file.cancelWriting();
        result.status = journal_export_status::write_failed;
        return result;
    }
    if (!file.commit())
        result.status = journal_export_status::write_failed;
    return result;
}

} // namespace settings::pages
