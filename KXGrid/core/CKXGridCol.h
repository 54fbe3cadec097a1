#pragma once
#include "KXGRIDCELL.h"

#include <vector>

// One column of a sheet: a cell per row. Cells are kept column by column.
struct CKXGridCol {
    std::vector<KXGRIDCELL> Cells;
};
