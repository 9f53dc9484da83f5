#pragma once
// The report structure and its run: the report component with its run
// driver, the page with its registries, band order and run engine, the bands
// and the groups. A report holds one group page; the page holds bands,
// groups, update levels, variables and data-source guides (all components of
// the host form, parented to the page), and the bands hold the labels.
#include "report/ZeqRepTypes.h"
#include "report/ZeqRepReport.h"
#include "report/ZeqRepPage.h"
#include "report/ZeqRepBand.h"
#include "report/ZeqRepGroup.h"
