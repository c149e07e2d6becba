#pragma once

#include "services/core/StoreBase.h"

// The attendance store of the main window. It starts empty; its loads come with its screens.
class AttendanceViewModel : public StoreBase
{
    Q_OBJECT

public:
    using StoreBase::StoreBase;
};
