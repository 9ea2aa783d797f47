// The journal viewer: the application journal's records, listed live. One window
// per process (show_instance).
#pragma once

#include "core/mixins/logging/reader.h"

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

class QListWidget;
class QListWidgetItem;

namespace logs {
struct record;
}

namespace debug {

class VJournalWindow : public QWidget, public mixins::logging::reader
{
    Q_OBJECT

public:
    // Creates the window on first use and shows it. Standalone: the viewer is the
    // whole program and closing it ends the application.
    static void show_instance(bool standalone);

    explicit VJournalWindow(bool standalone, QWidget* parent = nullptr);
    ~VJournalWindow() override;

    // Rows shown, oldest first.
    int row_count() const;
    QString row_text(int row) const;

    // mixins::logging::reader: called on the adding thread, handed to the GUI thread.
    void cleared() override;
    void record_added(const logs::record& r) override;
    void record_updated(const logs::record& r) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Update only: changes the record's row and adds none.
    void show_record(const logs::record& r, bool update_only);
    void clear_rows();
    // As many records as the journal keeps (its default when it is unbounded).
    qint64 row_limit() const;

    bool standalone;
    QListWidget* list;
    QHash<qint64, QListWidgetItem*> rows;
};

} // namespace debug
