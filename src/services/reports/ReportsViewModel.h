#pragma once

#include "services/core/StoreBase.h"

// The reports store of the main window. It starts empty; its loads come with its screens.
class ReportsViewModel : public StoreBase
{
    Q_OBJECT

public:
    using StoreBase::StoreBase;
};
