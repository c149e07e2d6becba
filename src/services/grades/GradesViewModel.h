#pragma once

#include "services/core/StoreBase.h"

// The grades store of the main window. It starts empty; its loads come with its screens.
class GradesViewModel : public StoreBase
{
    Q_OBJECT

public:
    using StoreBase::StoreBase;
};
