#pragma once
// The text layout's headers as the object model sees them.
#include "core/Font.h"
#include "text/DrawText.h"
