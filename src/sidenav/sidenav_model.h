// Side-navigation tree of the main window. Its node types, tags and detached
// records are the shared values of common/sidenav_tags.h; the item model grows here.
#pragma once

#include "common/sidenav_tags.h"

class sidenav_model : public sidenav_tags
{
};
