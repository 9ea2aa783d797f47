// The small dialog that accompanies a journal-file import: the file, the
// importer's current operation, the current line against the total, a bar and a
// cancel button. The journal window creates it once and reuses it.
#pragma once

#include <QtWidgets/QDialog>

class QLabel;
class VCancelableProgress;

namespace debug {

class VJournalImport : public QDialog
{
    Q_OBJECT

public:
    // Width the file's path is elided to, in pixels.
    static constexpr int path_width = 300;

    explicit VJournalImport(QWidget* parent = nullptr);

    // Prepares the dialog for a new import of the file and shows it.
    void start(const QString& path);
    void set_operation(const QString& text);
    // The line (or record) reached against the total; a total of 0 hides the row and the bar.
    void set_progress(uint value, uint total);
    void set_progress_visible(bool visible);
    bool progress_visible() const { return progress_shown; }

public slots:
    void on_progress_cancel();

private:
    void setup_ui();

    bool progress_shown = true;
    QLabel* file = nullptr;
    QLabel* op = nullptr;
    QLabel* line = nullptr;
    QLabel* line_l = nullptr;
    VCancelableProgress* progress = nullptr;
};

} // namespace debug
