#pragma once

#include "services/core/StoreBase.h"

// The rooms store of the main window. It starts empty; its loads come with its screens.
class RoomsViewModel : public StoreBase
{
    Q_OBJECT

public:
    using StoreBase::StoreBase;
};
