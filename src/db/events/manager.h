// The process-wide hub of the servers' events. So far only the object itself: the
// server registry makes sure it exists when it starts.
#pragma once

#include <QtCore/QObject>

namespace db::events {

class manager : public QObject
{
    Q_OBJECT

public:
    // Created on the first call, never destroyed. GUI thread.
    static manager* instance();

    ~manager() override;

private:
    manager();
};

} // namespace db::events
