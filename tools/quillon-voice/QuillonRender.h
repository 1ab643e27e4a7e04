#pragma once

// The renderer's library as a program or a test uses it: one file through the plug-in's processor
// (Renderer), a batch planned from its inputs (planJobs) and rendered on several threads
// (renderAll), and their reports as text and JSON.

#include "batch/Batch.h"
#include "batch/BatchPlan.h"
#include "render/Render.h"
#include "reports/Report.h"
