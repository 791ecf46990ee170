#pragma once
// Case mapping lives with the other Unicode helpers.
#include "platform/unicode.h"
