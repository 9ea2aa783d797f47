// The label and bar that stand in for a sign-in button while a server connects:
// the connection's stage with an ellipsis, its percentage and, while saved servers
// load, which server of how many.
#pragma once

#include "db/server.h"

#include <QtCore/QMap>
#include <QtWidgets/QWidget>

class QLabel;
class QProgressBar;

class VServerLoadingProgress : public QWidget
{
    Q_OBJECT

public:
    // The last stage, shown by finish.
    static constexpr int finished_stage = 9;
    // The request time limit of every connection started here.
    static constexpr int request_timeout_ms = 5000;
    // Titles by stage (db::server::progress_cbs::stage; 0 hidden, 9 finished).
    static const QMap<int, QString> stage_titles;

    explicit VServerLoadingProgress(QWidget* parent = nullptr);

    // Shows the stage (0 hides the widget) of `stages`.
    void setStage(int stage, int stages);
    // Adds the percentage done / total to the label when total is above 1.
    void setProgress(unsigned done, quint64 total);

    // Connects the server through db::servers::add with this widget's progress.
    bool addServer(const QString& name, const QString& address, const QString& login, const QString& password,
                   const db::server::progress_cbs::stage_cb& on_stage, QString& error);
    // Signs the registered server in again with another account through
    // db::servers::replace, with this widget's progress.
    bool replaceServer(const QString& ident, const QString& name, const QString& address, const QString& login,
                       const QString& password, const db::server::progress_cbs::stage_cb& on_stage, QString& error);
    // Loads the servers saved in the current user settings with this widget's progress.
    void connectToServers();
    // Abandons the server that addServer or replaceServer is connecting: it fails at
    // once, without asking the server anything more.
    void cancel();
    // Shows "Завершено" (or the last server's line) and forgets the server counters.
    void finish();

    // What the data layer reports: a stage's progress, and the next saved server.
    void on_progress(int stage, int stages, unsigned done, quint64 total);
    void on_server(const QString& name, quint64 count);

    QString text() const;
    int stage() const { return current_stage; }

private:
    int server_index = 0;
    QString server_text;
    quint64 server_total = 0;
    int current_stage = 0;
    QString stage_text;
    QLabel* label;
    QProgressBar* bar;
};
