#pragma once
// The ERP stand-in in one include.
#include "erp/config_data.h"
#include "erp/demo_folder.h"
#include "erp/demo_generator.h"
#include "erp/erp_schema.h"
#include "erp/module_metadata.h"
