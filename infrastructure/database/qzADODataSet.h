#pragma once

#include "platform/ado/ADODB.h"

// The dataset that all own code uses to read and write a table.
class TqzADODataSet : public TADODataSet {
protected:
    void InitFieldDefs() override { TADODataSet::InitFieldDefs(); }
};
