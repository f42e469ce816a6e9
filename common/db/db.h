#pragma once
// The Firebird layer in one include.
#include "db/attachment.h"
#include "db/connect_params.h"
#include "db/error.h"
#include "db/row.h"
#include "db/script.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "db/value.h"
