// A building plan cell. This first form keeps the key, the plan's name and page.
#pragma once

#include "grid/VGridWebPage.h"

class VGridPlan : public VGridWebPage
{
    Q_OBJECT

public:
    struct plan_data_struct : common::grid::data_struct {
        plan_data_struct()
            : common::grid::data_struct(common::grid::data_struct::plan)
        {
        }
        plan_data_struct(const QString& title_, const QString& url_)
            : plan_data_struct()
        {
            title = title_;
            url = url_;
        }
        QString title; // the plan's "Name"
        QString url;   // the plan's page, relative to the server address
    };

    explicit VGridPlan(QWidget* parent = nullptr);

    // The plan cell: main server, kind plan, the key's id.
    common::view_cell data() const override;
    // Plan data only; keeps the key and the page.
    bool open(const storage::entry_key& key, std::shared_ptr<common::grid::data_struct> data) override;
    QString url() const { return m_url; }
    QString title() const { return m_title; }

private:
    QString m_url;
    QString m_title;
};
