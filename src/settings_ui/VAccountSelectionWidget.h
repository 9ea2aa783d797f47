// A search field over a list of stored accounts ("login@server"); activating a
// listed account picks it. The servers dialog shows it in its add button's menu.
// Keys typed in the search field steer the list: Up and Down move among the shown
// rows, Return or Enter picks the current one.
#pragma once

#include "settings/account.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtWidgets/QWidget>

class QListWidget;
class QListWidgetItem;
class QVBoxLayout;
class VSearch;

class VAccountSelectionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VAccountSelectionWidget(const QList<settings::account>& accounts, QWidget* parent = nullptr);

    // Shows the accounts unless the same logins and servers are shown already: then
    // the rows, the filter and the current row stay, and the rows only take the
    // accounts handed in now (a new password).
    void set_accounts(const QList<settings::account>& accounts);
    // The accounts the rows hold, in row order.
    QList<settings::account> accounts() const;

    // SHA-256 of the UTF-8 "login@server" texts joined by ",".
    static QByteArray fingerprint(const QList<settings::account>& accounts);

signals:
    void account_selected(settings::account account);

protected:
    // Keys of the search field that its line edit leaves alone.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_list_itemActivated(QListWidgetItem* item);
    void on_search_searching(const QString& text);

private:
    // The nearest shown row from the current one in the step's direction (-1: none).
    int shown_row_from_current(int step) const;

    QByteArray shown_fingerprint;
    QVBoxLayout* main_layout;
    VSearch* search;
    QListWidget* list;
};
