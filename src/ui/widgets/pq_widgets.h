#pragma once

// The shared controls and helpers every screen uses.
#include "ui/theme/app_brand.h"
#include "ui/widgets/pq_card.h"
#include "ui/widgets/pq_empty_state.h"
#include "ui/widgets/pq_format.h"
#include "ui/widgets/pq_logo.h"
#include "ui/widgets/pq_primary_button.h"
#include "ui/widgets/pq_text_field.h"
#include "ui/widgets/pq_toast.h"
#include "ui/widgets/responsive_center.h"
