#pragma once

#include "services/core/StoreBase.h"

// The students store of the main window. It starts empty; its loads come with its screens.
class StudentsViewModel : public StoreBase
{
    Q_OBJECT

public:
    using StoreBase::StoreBase;
};
