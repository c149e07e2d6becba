#pragma once

#include "services/core/StoreBase.h"

// The schedule store of the main window. It starts empty; its loads come with its screens.
class ScheduleViewModel : public StoreBase
{
    Q_OBJECT

public:
    using StoreBase::StoreBase;
};
