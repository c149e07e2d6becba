#pragma once

#include "services/core/StoreBase.h"

// The teachers store of the main window. It starts empty; its loads come with its screens.
class TeachersViewModel : public StoreBase
{
    Q_OBJECT

public:
    using StoreBase::StoreBase;
};
